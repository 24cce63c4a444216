/*
 * Checks browse_game against a picker whose stored answer is replaced between calls: a chosen
 * folder comes back as JSON text, an empty choice as JSON null, and a picker's error unchanged.
 */
#include "discovery/browse_game.h"

#include <gtest/gtest.h>

#include "platform/folder_picker.h"

namespace installer {
namespace {

TEST(BrowseGame, AnswersTheChosenFolderOrNull) {
  struct Picker final : platform::FolderPicker {
    std::expected<std::optional<std::string>, std::string> answer;
    std::expected<std::optional<std::string>, std::string> pick_folder() override { return answer; }
  };
  Picker picker;
  SystemServices services;
  services.folder_picker = &picker;
  picker.answer = std::optional<std::string>("/games/x");
  EXPECT_EQ(browse_game(services), Json("/games/x"));
  picker.answer = std::optional<std::string>();
  EXPECT_EQ(browse_game(services), Json(nullptr));
  picker.answer = std::unexpected(std::string("Access denied (os error 5)"));
  EXPECT_EQ(browse_game(services).error(), "Access denied (os error 5)");
  // Without a picker the call must fail, which callers can tell from the null of an empty choice.
  const SystemServices none{};
  EXPECT_FALSE(browse_game(none));
}

}  // namespace
}  // namespace installer
