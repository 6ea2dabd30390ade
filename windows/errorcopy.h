#ifndef SKIRMORA_WINDOWS_ERRORCOPY_H
#define SKIRMORA_WINDOWS_ERRORCOPY_H

#include <ostream>
#include <streambuf>
#include <string>

// Passes on all that is written to a stream while it lives and keeps a copy, so that what went
// to stderr.txt can also be shown to a player who never sees that file.
class CErrorCopy : public std::streambuf {
public:
    explicit CErrorCopy(std::ostream& stream);
    ~CErrorCopy() override;
    CErrorCopy(const CErrorCopy&) = delete;
    CErrorCopy& operator=(const CErrorCopy&) = delete;
    const std::string& Text() const { return m_Text; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::ostream& m_Stream;
    std::streambuf* m_Passed;
    std::string m_Text;
};

#endif
