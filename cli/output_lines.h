// How the commands write what they print: a line at a time, each made fit
// for a terminal.
#pragma once

#include <ostream>
#include <string_view>

namespace zelvo {

// Writes text as one line to out, with every control character and every
// byte that is not UTF-8 written as \xHH (EscapeControls), then a line end.
// Text that went through the escaper already comes out the same.  Every
// line a command prints goes through here.
void WriteLine(std::ostream& out, std::string_view text);

// Writes each line of text (lines end at "\n") as WriteLine does.
void WriteLines(std::ostream& out, std::string_view text);

// What a command printed must have reached its standard output: a full disk,
// /dev/full or a pipe that nobody reads fails it with 1 and one line on
// stderr ("PROGRAM: standard output: cannot be written"), whatever it did;
// otherwise its status stands.
int CheckOutput(const char* program, int status);

}  // namespace zelvo
