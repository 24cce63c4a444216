/*
 * Turns a file fault or a lack of disk space into the Russian sentence shown to the player. The
 * kind of fault alone picks the wording, and the system's own text appears only for a fault of no
 * known kind.
 */
#include "failure_words.h"

#include <array>

namespace file_engine {

std::string size_words(std::uint64_t bytes) {
  constexpr std::array<const char*, 4> kUnits{"КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < 1024) return std::to_string(bytes) + " байт";
  // Tenths, rounded up, so the need is never told smaller than it is.
  std::uint64_t tenths = 0;
  std::size_t unit = 0;
  std::uint64_t scale = 1024;
  // The unit is picked before rounding, so 1048575 bytes read "1024 КБ" and not "1 МБ". Sizes past
  // the last unit stay in ТБ.
  while (unit + 1 < kUnits.size() && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  tenths = (bytes * 10 + scale - 1) / scale;
  std::string text = std::to_string(tenths / 10);
  // 1025 bytes give 11 tenths, "1,1 КБ"; a zero tenth is dropped, so 2048 bytes read "2 КБ".
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + " " + kUnits[unit];
}

std::string fault_words(const FileError& error, std::string_view relative) {
  const std::string file = "«" + std::string(relative) + "»";
  switch (error.fault) {
    case Fault::locked:
      return "Файл " + file + " занят другой программой. Закройте игру и ее лаунчер и попробуйте еще раз";
    case Fault::read_only:
      return "Файл " + file + " доступен только для чтения. Снимите в его свойствах отметку «Только чтение»";
    case Fault::no_space:
      return "На диске не хватило места для файла " + file + ". Освободите место на диске";
    case Fault::no_rights:
      return "Нет прав на изменение файла " + file + ": нужны права администратора";
    case Fault::missing:
      return "Файл " + file + " не найден";
    case Fault::other:
      break;
  }
  return "Не удалось изменить файл " + file + ": " + error.detail;
}

// `needed` must not be below `available`: the difference is unsigned and would wrap to a huge
// size.
std::string no_space_words(std::uint64_t needed, std::uint64_t available) {
  return "На диске с игрой не хватает места для перевода: нужно еще " + size_words(needed - available) + " (свободно " +
         size_words(available) + ", нужно " + size_words(needed) + "). Освободите место на диске";
}

}  // namespace file_engine
