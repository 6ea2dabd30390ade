# Takes the runtime's unload listener out of the linked script. Its SDL layer listens for unload only
# to tell a game that is going away anyway, and any unload listener keeps the page out of the
# browser's back/forward cache, so Back and Forward would start the game over.
# Run as cmake -DSCRIPT=skirmora.js -P nounload.cmake after each link.
set(listener [[window.addEventListener("unload",SDL.receiveEvent);]])
file(READ "${SCRIPT}" code)
string(FIND "${code}" "${listener}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${SCRIPT}: the runtime's unload listener is not where it was; look for a new one")
endif()
string(REPLACE "${listener}" "" code "${code}")
string(FIND "${code}" [["unload",]] left)
if(NOT left EQUAL -1)
    message(FATAL_ERROR "${SCRIPT}: the runtime listens for unload in a second place")
endif()
file(WRITE "${SCRIPT}" "${code}")
