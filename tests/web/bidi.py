"""A browser that speaks WebDriver BiDi alone (Firefox has no classic WebDriver without geckodriver), driven
through selenium's own WebDriver: selenium's classic commands are carried as BiDi messages over
websocket-client, so a test uses the same driver calls, actions and elements in every engine."""

import json
import time

import websocket
from selenium.webdriver.remote.command import Command
from selenium.webdriver.firefox.options import Options
from selenium.webdriver.remote.webdriver import WebDriver

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# Seconds a command other than a script may take: a navigation waits for the page's load.
COMMAND_TIMEOUT = 60
# A classic asynchronous script calls its last argument with its result; BiDi awaits a Promise instead.
ASYNC_SCRIPT = """
const args = Array.prototype.slice.call(arguments);
return new Promise(resolve => { args.push(resolve); (function () {
%s
}).apply(this, args); });
"""
SPECIAL_NUMBERS = {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"), "-Infinity": float("-inf")}


class BiDiError(Exception):
    def __init__(self, error, message):
        super().__init__("%s: %s" % (error, message))
        self.error = error
        self.message = message


def local_value(value):
    """A Python value as BiDi hands it to a script; an element as the node it names."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [local_value(item) for item in value]}
    if ELEMENT in value:
        return {"sharedId": value[ELEMENT]}
    return {"type": "object", "value": [[key, local_value(item)] for key, item in value.items()]}


def python_value(remote):
    """What a script returned, as classic WebDriver returns it: a node as an element, a Promise already settled."""
    kind, value = remote["type"], remote.get("value")
    if kind == "number":
        return SPECIAL_NUMBERS.get(value, value) if isinstance(value, str) else value
    if kind in ("string", "boolean"):
        return value
    if kind in ("array", "set", "nodelist", "htmlcollection"):
        return [python_value(item) for item in value or []]
    if kind in ("object", "map"):
        return {key if isinstance(key, str) else python_value(key): python_value(item) for key, item in value or []}
    if kind == "node":
        return {ELEMENT: remote["sharedId"]}
    return None


def element_origin(actions):
    """Classic actions with their element origins as BiDi's."""
    for source in actions:
        for action in source.get("actions", []):
            origin = action.get("origin")
            if isinstance(origin, dict) and ELEMENT in origin:
                action["origin"] = {"type": "element", "element": {"sharedId": origin[ELEMENT]}}
    return actions


class Connection:
    """Selenium's command executor for a browser listening for BiDi on the port: each classic command the
    tests use, as the BiDi messages that do it, on one top-level browsing context at a time."""

    def __init__(self, port):
        self.socket = websocket.create_connection("ws://127.0.0.1:%d/session" % port, timeout=COMMAND_TIMEOUT,
                                                  suppress_origin=True)
        self.last_id = 0
        self.script_timeout = 30
        self.context = None
        self.commands = {
            Command.NEW_SESSION: self.new_session, Command.QUIT: self.quit,
            Command.GET: lambda p: self.send("browsingContext.navigate", context=self.context, url=p["url"],
                                             wait="complete"),
            Command.REFRESH: lambda p: self.send("browsingContext.reload", context=self.context, wait="complete"),
            Command.GO_BACK: lambda p: self.traverse(-1), Command.GO_FORWARD: lambda p: self.traverse(1),
            Command.GET_CURRENT_URL: lambda p: self.top()["url"],
            Command.GET_TITLE: lambda p: self.call("return document.title", []),
            Command.W3C_EXECUTE_SCRIPT: lambda p: self.call(p["script"], p["args"]),
            Command.W3C_EXECUTE_SCRIPT_ASYNC: lambda p: self.call(ASYNC_SCRIPT % p["script"], p["args"]),
            Command.SET_TIMEOUTS: self.set_timeouts,
            Command.W3C_ACTIONS: lambda p: self.send("input.performActions", context=self.context,
                                                     actions=element_origin(p["actions"])),
            Command.W3C_CLEAR_ACTIONS: lambda p: self.send("input.releaseActions", context=self.context),
            Command.FIND_ELEMENT: lambda p: self.find_elements(p, 1)[0],
            Command.FIND_ELEMENTS: lambda p: self.find_elements(p, None), Command.CLICK_ELEMENT: self.click,
            Command.SCREENSHOT: lambda p: self.screenshot(None),
            Command.ELEMENT_SCREENSHOT: lambda p: self.screenshot({"type": "element",
                                                                   "element": {"sharedId": p["id"]}}),
            Command.W3C_GET_ACTIVE_ELEMENT: lambda p: self.call("return document.activeElement;", []),
            Command.SEND_KEYS_TO_ELEMENT: self.type_into,
            Command.W3C_GET_CURRENT_WINDOW_HANDLE: lambda p: self.context,
            Command.W3C_GET_WINDOW_HANDLES: lambda p: [top["context"] for top in self.tree()],
            Command.NEW_WINDOW: lambda p: {"handle": self.send("browsingContext.create", type=p.get("type", "tab"),
                                                               background=True)["context"], "type": "tab"},
            Command.SWITCH_TO_WINDOW: lambda p: self.switch(p["handle"]),
            Command.CLOSE: self.close_tab,
            Command.GET_WINDOW_RECT: lambda p: self.window(),
            Command.SET_WINDOW_RECT: self.set_window,
        }

    def send(self, method, timeout=COMMAND_TIMEOUT, **params):
        self.last_id += 1
        self.socket.settimeout(timeout)
        self.socket.send(json.dumps({"id": self.last_id, "method": method, "params": params}))
        while True:
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise BiDiError("script timeout" if method.startswith("script.") else "timeout",
                                "%s had no answer in %g s" % (method, timeout)) from None
            if message.get("id") == self.last_id:
                break
        if message.get("type") == "error":
            raise BiDiError(message["error"], message.get("message", ""))
        return message["result"]

    def execute(self, command, params):
        """Selenium's side of the executor: the classic response, or the classic error a BiDi error stands for."""
        if command not in self.commands:
            raise NotImplementedError("the BiDi connection has no %r" % command)
        try:
            return {"value": self.commands[command](params)}
        except BiDiError as error:
            return {"status": 500, "value": json.dumps({"value": {"error": error.error, "message": error.message}})}

    def close(self):
        """Selenium's end of the session: the socket closed."""
        self.socket.close()

    def new_session(self, params):
        session = self.send("session.new", capabilities={})
        self.context = self.tree()[0]["context"]
        return {"sessionId": session["sessionId"], "capabilities": session["capabilities"]}

    def quit(self, params):
        try:
            self.send("browser.close")
        except websocket.WebSocketConnectionClosedException:
            pass

    def tree(self):
        return self.send("browsingContext.getTree", maxDepth=0)["contexts"]

    def top(self):
        return next(top for top in self.tree() if top["context"] == self.context)

    def traverse(self, delta):
        self.send("browsingContext.traverseHistory", context=self.context, delta=delta)

    def call(self, body, args):
        # A script outlasting its time would be answered after the reply to a later command, which is ignored.
        result = self.send("script.callFunction", timeout=self.script_timeout,
                           functionDeclaration="function () {\n%s\n}" % body, awaitPromise=True,
                           target={"context": self.context}, arguments=[local_value(arg) for arg in args],
                           serializationOptions={"maxObjectDepth": None}, resultOwnership="none")
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise BiDiError("javascript error", details.get("text", "") or python_value(details["exception"]))
        return python_value(result["result"])

    def set_timeouts(self, params):
        if params.get("script") is not None:
            self.script_timeout = params["script"] / 1000.0

    def find_elements(self, params, most):
        """The elements the CSS selector matches, at most this many; finding one, there must be one."""
        if params["using"] != "css selector":
            raise BiDiError("invalid selector", "only CSS selectors are carried over BiDi")
        locate = {"context": self.context, "locator": {"type": "css", "value": params["value"]}}
        if most is not None:
            locate["maxNodeCount"] = most
        nodes = self.send("browsingContext.locateNodes", **locate)["nodes"]
        if most == 1 and not nodes:
            raise BiDiError("no such element", "nothing matches %s" % params["value"])
        return [{ELEMENT: node["sharedId"]} for node in nodes]

    def click(self, params):
        """A click in the element's centre, as the classic command clicks: a mouse moved there, pressed and let go."""
        origin = {"type": "element", "element": {"sharedId": params["id"]}}
        self.send("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "click", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": 0, "y": 0, "origin": origin},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])
        self.send("input.releaseActions", context=self.context)

    def type_into(self, params):
        """The text typed as the classic command types it: the element given the focus, then each key pressed and
        let go in turn."""
        self.call("arguments[0].focus();", [{ELEMENT: params["id"]}])
        keys = [{"type": action, "value": key} for key in params["text"] for action in ("keyDown", "keyUp")]
        self.send("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "typing", "actions": keys}])
        self.send("input.releaseActions", context=self.context)

    def screenshot(self, clip):
        params = {"context": self.context, "origin": "viewport"}
        if clip is not None:
            params["clip"] = clip
        return self.send("browsingContext.captureScreenshot", **params)["data"]

    def switch(self, handle):
        """A tab switched to comes to the front, as a player's does when picked."""
        self.context = handle
        self.send("browsingContext.activate", context=handle)

    def close_tab(self, params):
        self.send("browsingContext.close", context=self.context)
        return [top["context"] for top in self.tree()]

    def client_window(self):
        window = self.top()["clientWindow"]
        windows = self.send("browser.getClientWindows")["clientWindows"]
        return next(found for found in windows if found["clientWindow"] == window)

    def window(self):
        found = self.client_window()
        return {key: found[key] for key in ("x", "y", "width", "height")}

    def set_window(self, params):
        found = self.client_window()
        self.send("browser.setClientWindowState", clientWindow=found["clientWindow"], state="normal",
                  width=params.get("width") or found["width"], height=params.get("height") or found["height"])
        return self.window()

    def focused_tab(self):
        """A new tab brought to the front in place of the first, which never gets the keyboard."""
        first = self.context
        self.switch(self.send("browsingContext.create", type="tab")["context"])
        self.send("browsingContext.close", context=first)

    def set_viewport(self, width, height, ratio):
        viewport = None if width is None else {"width": width, "height": height}
        self.send("browsingContext.setViewport", context=self.context, viewport=viewport, devicePixelRatio=ratio)


class Driver(WebDriver):
    """Selenium's WebDriver over a BiDi connection."""

    def __init__(self, port):
        self.bidi = Connection(port)
        # Selenium 4.24 (Debian 13) asks the options for the session's capabilities; 4.8 would do without.
        super().__init__(command_executor=self.bidi, options=Options())

    def start_client(self):
        pass


def wait_for_port(path, process, timeout):
    """The port a browser writes into its profile once it listens for BiDi."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)["ws_port"]
        except (FileNotFoundError, json.JSONDecodeError):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the browser never listened for WebDriver BiDi (see %s)" % path) from None
            time.sleep(0.05)

