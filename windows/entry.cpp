// The program's entry on Windows. SDL's WinMain has already sent the standard streams to
// stdout.txt and stderr.txt beside the program; this runs the game among the pictures beside it
// and shows a player who started it by a double click why it ended, should a problem end it.
#include <windows.h>

#include <iostream>
#include <string>

#include "errorcopy.h"

// The game's own main, renamed where it is compiled so that this entry can come first.
extern "C" int skirmora_main(int argc, char* argv[]);

namespace {
const wchar_t* const kBoxTitle = L"Skirmora";
const DWORD kFirstPathRoom = MAX_PATH;

// The pictures lie beside the program, wherever it was started from: a shortcut or a command
// prompt may start it in any folder.
void EnterProgramFolder()
{
    std::wstring path(kFirstPathRoom, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        SetCurrentDirectoryW(path.substr(0, slash + 1).c_str());
}

// The game writes UTF-8 (the folder names in its lines come from std::filesystem).
std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::wstring::size_type>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

void ShowProblem(std::string lines)
{
    lines.erase(lines.find_last_not_of("\r\n") + 1);
    MessageBoxW(nullptr, Wide(lines).c_str(), kBoxTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
}  // namespace

extern "C" int SDL_main(int argc, char* argv[])
{
    EnterProgramFolder();
    int status = 0;
    std::string problem;
    {
        CErrorCopy errors(std::cerr);
        status = skirmora_main(argc, argv);
        problem = errors.Text();
    }
    if (status != 0 && !problem.empty())
        ShowProblem(problem);
    return status;
}
