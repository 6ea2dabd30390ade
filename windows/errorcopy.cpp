#include "errorcopy.h"

#include <algorithm>

namespace {
// A message box holds a few lines; a flood of them would only be cut off on the screen.
const std::string::size_type kKeptBytes = 4096;
}  // namespace

CErrorCopy::CErrorCopy(std::ostream& stream) : m_Stream(stream), m_Passed(stream.rdbuf(this)) {}

CErrorCopy::~CErrorCopy()
{
    m_Stream.rdbuf(m_Passed);
}

CErrorCopy::int_type CErrorCopy::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

// Taken whole even when stderr.txt could not be made (a folder nobody may write to): a short count
// would fail the stream, and the rest of the line would reach neither the file nor the box.
std::streamsize CErrorCopy::xsputn(const char* s, std::streamsize n)
{
    const std::string::size_type room = kKeptBytes - std::min(kKeptBytes, m_Text.size());
    m_Text.append(s, std::min(room, static_cast<std::string::size_type>(n)));
    m_Passed->sputn(s, n);
    return n;
}

int CErrorCopy::sync()
{
    return m_Passed->pubsync();
}
