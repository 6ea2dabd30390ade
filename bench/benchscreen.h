#ifndef SKIRMORA_BENCH_BENCHSCREEN_H
#define SKIRMORA_BENCH_BENCHSCREEN_H

#include <chrono>
#include <iostream>
#include <sstream>

class CGameEngine;

// Keeps the game's progress lines off the benchmark's report while it lives.
class QuietProgress {
public:
    QuietProgress() : m_Saved(std::cout.rdbuf(m_Sink.rdbuf())) {}
    ~QuietProgress() { std::cout.rdbuf(m_Saved); }
    QuietProgress(const QuietProgress&) = delete;
    QuietProgress& operator=(const QuietProgress&) = delete;

private:
    std::ostringstream m_Sink;
    std::streambuf* m_Saved;
};

// The game's 640x480 window as a 32-bit software screen on the dummy driver, opened by
// the real engine in the directory of the built pictures.
void OpenBenchScreen(CGameEngine& game);
void CloseBenchScreen(CGameEngine& game);

// Wall-clock nanoseconds that one call of f takes.
template <class F>
double TimeNs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

#endif
