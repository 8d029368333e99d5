// What the window does alike with every toolkit, where a toolkit's own
// test cannot reach all of it.
#include "main/form_logic.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Light and dark windows, and the edge between them: a window exactly as
// light as it is dark counts as light.
TEST(StatusColour, BlackOnALightWindowTheTextColourOnADarkOne) {
  constexpr Rgb kBlack{0, 0, 0};
  constexpr Rgb kText{220, 220, 160};
  struct Case {
    const char* name;
    Rgb window;
    Rgb shown;
  };
  const Case cases[] = {
      {"light grey", {239, 239, 239}, kBlack},
      {"white", {255, 255, 255}, kBlack},
      {"dark grey", {32, 35, 38}, kText},
      {"dark blue", {10, 20, 70}, kText},
      {"black", {0, 0, 0}, kText},
      {"red, half light", {255, 0, 0}, kBlack},
      {"a shade darker", {254, 0, 0}, kText},
      {"mid grey, half light", {127, 128, 127}, kBlack},
      {"mid grey, a shade darker", {127, 127, 127}, kText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusColour(c.window, kText), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace zelvo
