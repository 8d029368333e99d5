// How the commands write what they print: a line at a time, each made fit
// for a terminal.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo {

// Where a command's text goes, a piece at a time: its standard output or
// error (StandardOutput, StandardError), or a string.  A piece that cannot
// be delivered fails the output for good and every later one is dropped,
// so that a command asks once, at the end (!out).  Not a C++ stream: a
// stream makes the C++ runtime's locale with all its facets, which would
// cost every start of a command more than all its own work.
class Output {
 public:
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    if (good_ && !text.empty()) good_ = Put(text);
    return *this;
  }
  Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // An integer in decimal digits, as "-12".
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) Output& operator<<(T number) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    return *this << std::string_view(digits, static_cast<std::size_t>(end.ptr - digits));
  }

  // Delivers what is kept back; the output fails when it cannot.
  void Flush() {
    if (good_) good_ = Deliver();
  }

  explicit operator bool() const { return good_; }

 protected:
  Output() = default;
  ~Output() = default;

  // Takes text (not empty), at once or to keep; false when it cannot.
  virtual bool Put(std::string_view text) = 0;
  // Delivers what Put kept; false when it cannot.
  virtual bool Deliver() { return true; }

 private:
  bool good_ = true;
};

// An Output into a string.
class StringOutput final : public Output {
 public:
  StringOutput() = default;
  const std::string& str() const { return text_; }

 private:
  bool Put(std::string_view text) override {
    text_ += text;
    return true;
  }

  std::string text_;
};

// Writes text as one line to out, with every control character and every
// byte that is not UTF-8 written as \xHH (EscapeControls), then a line end.
// Text that went through the escaper already comes out the same.  Every
// line a command prints goes through here.
void WriteLine(Output& out, std::string_view text);

// Writes each line of text (lines end at "\n") as WriteLine does.
void WriteLines(Output& out, std::string_view text);

// What a command printed must have reached its standard output: a full disk,
// /dev/full or a pipe that nobody reads fails it with 1 and one line on
// stderr ("PROGRAM: standard output: cannot be written"), whatever it did;
// otherwise its status stands.
int CheckOutput(const char* program, int status);

}  // namespace zelvo
