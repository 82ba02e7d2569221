#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voltagefile {

// Splits a file's bytes into lines, whatever the chunks. Lines end in LF (a CR before it is
// dropped). A line longer than any record is handed on cut to its first kMaxLine + 1 bytes,
// so memory stays bounded whatever the file holds, its record fields are still read, and a
// reader can tell by the length that the rest is missing.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 256;
    static bool isCut(std::string_view line) { return line.size() > kMaxLine; }

    template <class F> void feed(std::string_view chunk, F&& onLine)
    {
        for (;;) {
            const std::size_t end = chunk.find('\n');
            if (end == std::string_view::npos) {
                carry(chunk);
                return;
            }
            const std::string_view piece = chunk.substr(0, end);
            chunk.remove_prefix(end + 1);
            if (line_.empty() && !overlong_) {
                // The common case, a whole line in the chunk: no copy.
                onLine(cut(withoutCr(piece)));
                continue;
            }
            carry(piece);
            onLine(carried());
            line_.clear();
            overlong_ = false;
        }
    }
    // The last line, when the file does not end in a line end.
    template <class F> void finish(F&& onLine)
    {
        if (overlong_ || !line_.empty())
            onLine(carried());
        line_.clear();
        overlong_ = false;
    }

private:
    // Enough to tell a final CR from the line's content.
    static constexpr std::size_t kKept = kMaxLine + 2;

    void carry(std::string_view piece)
    {
        if (overlong_)
            return;
        if (line_.size() + piece.size() > kKept) {
            overlong_ = true;
            piece = piece.substr(0, kKept - line_.size());
        }
        line_.append(piece);
    }
    // The carried line; its last kept byte is no line end when more was dropped.
    std::string_view carried() const
    {
        const std::string_view line(line_);
        return cut(overlong_ ? line : withoutCr(line));
    }
    static std::string_view cut(std::string_view line)
    {
        return line.size() > kMaxLine ? line.substr(0, kMaxLine + 1) : line;
    }
    static std::string_view withoutCr(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    std::string line_;
    bool overlong_ = false; // more than kKept bytes: only those are kept
};

} // namespace voltagefile
