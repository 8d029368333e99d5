// The main window's layout, the same with every window toolkit: where the
// window stands, its fonts, and its controls in the order in which the
// layout creates them, with their texts and tab order.  Sizes are pixels at
// 96 pixels per inch; a control's position is relative to the window's
// client area.
#pragma once

namespace zelvo::layout {

// The application's title: the window's caption, the name under which the
// application presents itself, and the caption of every error box.
inline constexpr char kTitle[] = "Zelvo Convertor";

// The window's outer rectangle, frame included; its left edge lies three
// pixels beyond the screen's.
inline constexpr int kWindowLeft = -3;
inline constexpr int kWindowTop = 107;
inline constexpr int kWindowWidth = 328;
inline constexpr int kWindowHeight = 241;

// The window's font, 8 points, and the status line's, bold and 10 points,
// as character heights (the cell without its internal leading).
inline constexpr char kFontFamily[] = "MS Sans Serif";
inline constexpr int kFontPixels = 11;
inline constexpr int kStatusFontPixels = 13;

enum class Kind { kLabel, kButton, kEdit, kProgressBar };

struct Control {
  const char* name;
  Kind kind;
  int left, top, width, height;
  const char* text;        // nullptr for the progress bar
  int tab_order;           // -1: none; the progress bar has a place but takes no focus
  bool word_wrap = false;  // a label that breaks its text into lines at blanks
};

// The layout's table: one control a row.
// clang-format off
inline constexpr Control kLabel1{
    "Label1", Kind::kLabel, 8, 32, 74, 13, "File to Convert: ", -1};  // sized to its text
inline constexpr Control kLabel2{
    "Label2", Kind::kLabel, 8, 64, 305, 33,
    "This utility will convert the files of Zelvo versions 1.0x and 1.1x to Zelvo version 1.2x.",
    -1, true};
inline constexpr Control kLabel3{
    "Label3", Kind::kLabel, 8, 96, 305, 33,
    "Browse for the file you want to convert.  The progress bar will show when the conversion "
    "is ready.",
    -1, true};
inline constexpr Control kLabel4{
    "Label4", Kind::kLabel, 8, 152, 305, 17, " ", -1};  // the status line, centred
inline constexpr Control kButton1{"Button1", Kind::kButton, 232, 28, 75, 21, "Browse", 0};
inline constexpr Control kEdit1{"Edit1", Kind::kEdit, 88, 28, 121, 21, " ", 1};  // read-only
inline constexpr Control kButton2{"Button2", Kind::kButton, 232, 184, 75, 25, "Exit", 2};
inline constexpr Control kProgressBar1{
    "ProgressBar1", Kind::kProgressBar, 8, 128, 305, 17, nullptr, 3};  // 0 to 100, at 0
// clang-format on

// Every control, in the order in which the layout creates them.
inline constexpr const Control* kControls[] = {&kLabel1,  &kLabel2, &kLabel3,  &kLabel4,
                                               &kButton1, &kEdit1,  &kButton2, &kProgressBar1};

// The progress bar's range.
inline constexpr int kProgressMin = 0;
inline constexpr int kProgressMax = 100;

// The status line's texts: at the start, after each index record (the
// prefix, the percentage in decimal, the suffix), at the end.
inline constexpr char kConvertingStatus[] = "Converting";
inline constexpr char kProgressPrefix[] = "Converting - ";
inline constexpr char kProgressSuffix[] = "%";
inline constexpr char kDoneStatus[] = "klaar";

// A text that the window shows whole in a label's box, laid out as that
// label lays it out (on one line, or broken at blanks where it wraps).
struct FittedText {
  const Control* label;
  const char* text;
};

// The texts that the window's font must fit: the labels' own.
inline constexpr FittedText kLabelTexts[] = {
    {&kLabel1, kLabel1.text}, {&kLabel2, kLabel2.text}, {&kLabel3, kLabel3.text}};

// The texts that the status line's font must fit: every text it shows, the
// widest report standing for all of them.
inline constexpr FittedText kStatusTexts[] = {
    {&kLabel4, kConvertingStatus}, {&kLabel4, "Converting - 100%"}, {&kLabel4, kDoneStatus}};

// What a screen reader calls the two controls that no text of their own
// names: the picked file's box (Label1's text without its colon) and the
// bar.
inline constexpr char kEdit1AccessibleName[] = "File to Convert";
inline constexpr char kProgressBar1AccessibleName[] = "Conversion progress";

}  // namespace zelvo::layout
