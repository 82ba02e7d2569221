#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace voltagefile {

// Splits a file's bytes into lines, whatever the chunks. A line ends in CR LF, LF or CR
// alone (an editor may save a file with any of them, or a mix), and a UTF-8 byte-order mark
// before the first line is dropped: neither costs a record. A line longer than any record
// is handed on cut to its first kMaxLine + 1 bytes, so memory stays bounded whatever the
// file holds, its record fields are still read, and a reader can tell by the length that
// the rest is missing.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 256;
    static bool isCut(std::string_view line) { return line.size() > kMaxLine; }

    template <class F> void feed(std::string_view chunk, F&& onLine)
    {
        if (!bomChecked_ && !skipBom(chunk))
            return;
        const char* p = chunk.data();
        const char* const end = p + chunk.size();
        if (afterCr_ && p != end) {
            afterCr_ = false;
            if (*p == '\n')
                ++p; // the LF of a CR LF split between chunks
        }
        // Each kind of end looked for once over the chunk, so a file of one kind only costs
        // one scan.
        const char* lf = find(p, end, '\n');
        const char* cr = find(p, end, '\r');
        for (;;) {
            const char* const stop = lf < cr ? lf : cr;
            if (stop == end) {
                carry(std::string_view(p, static_cast<std::size_t>(end - p)));
                return;
            }
            const std::string_view piece(p, static_cast<std::size_t>(stop - p));
            if (line_.empty() && !overlong_) {
                // The common case, a whole line in the chunk: no copy.
                onLine(cut(piece));
            } else {
                carry(piece);
                onLine(carried());
                line_.clear();
                overlong_ = false;
            }
            p = stop + 1;
            if (*stop == '\r') {
                if (p == end) {
                    afterCr_ = true;
                    return;
                }
                if (*p == '\n')
                    ++p;
                cr = find(p, end, '\r');
            }
            if (lf < p)
                lf = find(p, end, '\n');
        }
    }
    // The last line, when the file does not end in a line end. The splitter then starts
    // afresh, as for another file.
    template <class F> void finish(F&& onLine)
    {
        if (!bomChecked_)
            carry(kBom.substr(0, bomMatched_)); // a file of only a mark's first bytes
        if (overlong_ || !line_.empty())
            onLine(carried());
        line_.clear();
        overlong_ = false;
        afterCr_ = false;
        bomChecked_ = false;
        bomMatched_ = 0;
    }

private:
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Enough to tell that a line was cut.
    static constexpr std::size_t kKept = kMaxLine + 1;

    static const char* find(const char* from, const char* end, char c)
    {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at ? static_cast<const char*>(at) : end;
    }
    // Drops the mark's bytes from the chunk's start, across chunks; bytes that turn out not
    // to be one are the first line's. False when nothing of the chunk is left.
    bool skipBom(std::string_view& chunk)
    {
        while (!bomChecked_ && !chunk.empty()) {
            if (chunk.front() == kBom[bomMatched_]) {
                chunk.remove_prefix(1);
                bomChecked_ = ++bomMatched_ == kBom.size();
            } else {
                bomChecked_ = true;
                carry(kBom.substr(0, bomMatched_));
            }
        }
        return !chunk.empty();
    }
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
    std::string_view carried() const { return cut(line_); }
    static std::string_view cut(std::string_view line)
    {
        return line.size() > kMaxLine ? line.substr(0, kMaxLine + 1) : line;
    }
    std::string line_;
    bool overlong_ = false; // more than kKept bytes: only those are kept
    bool afterCr_ = false;  // the last chunk ended in CR: an LF starting the next is its end
    bool bomChecked_ = false;
    std::size_t bomMatched_ = 0;
};

} // namespace voltagefile
