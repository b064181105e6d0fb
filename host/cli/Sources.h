// Where a batch's texts come from: the lines of a file descriptor, the command line's
// arguments, or a whole input read as one text (--whole). The batch itself (threads, order,
// results) is Batch.h's.
#ifndef ZOLVANE_CLI_SOURCES_H
#define ZOLVANE_CLI_SOURCES_H

#include "Batch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zolvane_cli {

// The lines of a file descriptor, each without its LF or CRLF (a CR not followed by an LF
// is part of the text, at the end of a last line too); a last line without an LF counts as
// a line, and nothing after the last LF makes no line. aName names the input in a read
// failure's reason: "<aName>: cannot read: <why>" when nothing was read, "<aName>: cannot
// read past line N: <why>" after line N.
//
// A line longer than aMostLine bytes is not held: the source keeps its first bytes, reads the
// rest without keeping it, and refuses the line with aTooLong(its length). So one line too
// long for the component costs about aMostLine bytes, not twice its length, and a line that
// cannot be held at all (a 32-bit process) is still refused rather than running out of memory.
// With aMostLine at its default every line is held whole (a job that passes a refused line
// through needs it). aPassed, when given, is called once for a line that is not held, as
// soon as it is cut, with the line's number and the bytes of it read so far, so that a line
// that never ends (/dev/zero) is said to be refused while the source reads on to its end.
std::unique_ptr<ItemSource> LinesOf(int aFd, std::string aName,
                                    std::size_t aMostLine = static_cast<std::size_t>(-1),
                                    std::function<std::string(std::uint64_t)> aTooLong = {},
                                    std::function<void(std::uint64_t, std::uint64_t)> aPassed = {});
// The given texts, as they are.
std::unique_ptr<ItemSource> ArgumentsOf(std::vector<std::string> aTexts);

enum class ReadOutcome { kRead, kTooLong, kFailed };

// Reads all of aFd into *aOut, stopping as soon as it passes aMost bytes (kTooLong; a
// regular file that large is not read at all). kFailed puts the reason into *aWhy.
ReadOutcome ReadAll(int aFd, std::size_t aMost, std::string* aOut, std::string* aWhy);

// Drops one final LF or CRLF of *aText, if it ends in one.
void DropFinalLineEnding(std::string* aText);

}  // namespace zolvane_cli

#endif  // ZOLVANE_CLI_SOURCES_H
