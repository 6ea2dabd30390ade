// Prints the text of the message box with the given title, as the player reads it, one line per
// text it shows; the Windows tests run it under Wine beside the game.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
std::string Utf8(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::string::size_type>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// The message lies in a static control; the icon is one too, with no text.
BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    std::wstring text(static_cast<std::wstring::size_type>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::wstring::size_type>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    if (lstrcmpiW(kind, L"Static") == 0 && !text.empty())
        std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}
}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: boxtext TITLE\n");
        return 2;
    }
    // The class every dialog box has, a message box too.
    HWND box = FindWindowA("#32770", argv[1]);
    if (box == nullptr) {
        std::fprintf(stderr, "boxtext: no message box titled \"%s\"\n", argv[1]);
        return 1;
    }
    EnumChildWindows(box, PrintText, 0);
    return 0;
}
