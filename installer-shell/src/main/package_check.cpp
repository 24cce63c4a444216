/*
 * Checks a package folder and pairs each problem with what the player would see.
 * check_package_folder collects findings from the package's JSON, the banner, the removal program
 * and the optional file list; the last three functions turn them into an exit status, a text and a
 * JSON report. The JSON is read twice: Package::parse gives the values, then DocumentOrder walks
 * the same bytes to number their places. JsonChecker can therefore follow its rule tables in their
 * own order, and the findings are sorted into reading order afterwards.
 */
#include "main/package_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <span>

#include "engine/game_executable.h"
#include "kernel/package.h"
#include "kernel/package_files.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "text/file_list.h"
#include "text/path_rules.h"
#include "text/payload_format.h"
#include "text/web_address.h"

namespace installer {
namespace {

// ---- places in the document ----------------------------------------------

std::string pointer_token(std::string_view name) {
  // These are the JSON Pointer escapes: the name "a/b" becomes "a~1b", so a slash in a finished
  // pointer only separates levels. Going character by character keeps the "~" written for a slash
  // from being escaped again. JsonChecker::repeated relies on this when it cuts a pointer at its
  // last slash.
  std::string token;
  for (const char c : name) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

std::string member_pointer(std::string_view parent, std::string_view name) {
  return std::string(parent) + "/" + pointer_token(name);
}

std::string item_pointer(std::string_view parent, std::size_t index) {
  return std::string(parent) + "/" + std::to_string(index);
}

// Walks the raw document once and gives every value a place in reading
// order: where it starts and, for objects and arrays, where it ends (a
// missing member is reported at the end of its object). Member names given
// twice in one object are collected here too: the value tree keeps only the
// later one, so the repetition shows only in the text.
class DocumentOrder : public nlohmann::json_sax<Json> {
 public:
  // One record for each extra occurrence: a name given three times leaves two. The order is that
  // of the repeated name, not of its value.
  struct Repeat {
    std::string pointer;
    std::size_t order = 0;
  };

  // For a name given twice the later value has overwritten the earlier place, which matches the
  // value the tree keeps. An unknown pointer gives 0, ahead of everything, since counting starts
  // at 1.
  std::size_t start_of(const std::string& pointer) const {
    const auto it = starts_.find(pointer);
    return it == starts_.end() ? 0 : it->second;
  }
  // Scalars have no end. For them the counter itself is returned, which lies after every place
  // given out; a document that is just null needs this when its missing members are reported.
  std::size_t end_of(const std::string& pointer) const {
    const auto it = ends_.find(pointer);
    return it == ends_.end() ? counter_ : it->second;
  }
  const std::vector<Repeat>& repeats() const { return repeats_; }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // A name takes a number of its own before its value does. In {"a":1,"a":2} the object opens at
    // 1, the names stand at 2 and 4, the values at 3 and 5, and the object closes at 6. The
    // repetition is recorded at 4, just before a finding about the surviving value at 5.
    Level& level = levels_.back();
    const std::string pointer = member_pointer(level.pointer, name);
    if (!level.names.insert(name).second) repeats_.push_back({pointer, counter_});
    ++counter_;
    level.next = pointer;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // One object or array that is still open. An array uses only `index`, an object only `next` and
  // `names`; `names` lives as long as the level, so equal names in different objects are no
  // repetition.
  struct Level {
    std::string pointer;
    bool array = false;
    std::size_t index = 0;
    std::string next;  // the pointer of the member whose name was read last
    std::set<std::string> names;
  };

  // Has to be called exactly once for each value, because in an array it moves the index on. The
  // root has no level around it and gets the empty pointer.
  std::string take_pointer() {
    if (levels_.empty()) return {};
    Level& level = levels_.back();
    if (level.array) return item_pointer(level.pointer, level.index++);
    return level.next;
  }
  bool scalar() {
    starts_[take_pointer()] = counter_++;
    return true;
  }
  bool open(bool array) {
    // The pointer comes from the parent, so it must be taken before the new level is pushed.
    std::string pointer = take_pointer();
    starts_[pointer] = counter_++;
    levels_.push_back({std::move(pointer), array, 0, {}, {}});
    return true;
  }
  bool close() {
    ends_[levels_.back().pointer] = counter_++;
    levels_.pop_back();
    return true;
  }

  std::size_t counter_ = 1;
  std::vector<Level> levels_;
  std::map<std::string, std::size_t> starts_;
  std::map<std::string, std::size_t> ends_;
  std::vector<Repeat> repeats_;
};

// ---- value rules ---------------------------------------------------------

std::string type_name(const Json& value) {
  if (value.is_string()) return "строка";
  if (value.is_boolean()) return "true/false";
  if (value.is_number()) return "число";
  if (value.is_array()) return "массив";
  if (value.is_object()) return "объект";
  return "null";
}

std::string in_quotes(std::string_view text) { return "«" + std::string(text) + "»"; }

// True for an empty text as well. is_version rules that out itself, while digits_text lets it
// through: an empty steamAppId is no fault on its own, and JsonChecker::game looks at it together
// with buildId.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// digits.digits, optionally .digits, optionally "-beta": the form the page
// compares with the installed version.
bool is_version(std::string_view text) {
  // The suffix goes first, then the text is cut at each dot. "1.2.3-beta" becomes "1.2.3" and
  // counts three parts; "1." fails on its empty last part, and "7" fails at the end with only one
  // part.
  if (text.ends_with("-beta")) text.remove_suffix(5);
  std::size_t parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || !all_digits(part)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 2 || parts == 3;
}

// What is wrong with a value; `type` when it is of another JSON type, which
// some readers take as the whole section being broken.
struct Fault {
  std::string text;
  bool type = false;
};
using Problem = std::optional<Fault>;

std::string type_fault(const Json& value, std::string_view wanted) {
  return "ожидается " + std::string(wanted) + ", а здесь " + type_name(value);
}

// Type faults are made here alone; fault() leaves `type` false. JsonChecker uses the difference to
// choose the effect it reports.
Problem wrong_type(const Json& value, std::string_view wanted) { return Fault{type_fault(value, wanted), true}; }

Problem fault(std::string text) { return Fault{std::move(text)}; }

Problem any_text(const Json& value) { return value.is_string() ? Problem{} : wrong_type(value, "строка"); }

Problem filled_text(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  if (value.get_ref<const std::string&>().empty()) return fault("пустая строка");
  return {};
}

Problem version_text(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& text = value.get_ref<const std::string&>();
  if (!is_version(text)) return fault(in_quotes(text) + " — не версия вида 1.2, 1.2.3 или 1.2.3-beta");
  return {};
}

Problem flag(const Json& value) { return value.is_boolean() ? Problem{} : wrong_type(value, "true или false"); }

// The message in component_id spells these names out by hand, so a change here needs the same
// change there.
constexpr std::array kComponentIds{std::string_view("text"), std::string_view("audio"), std::string_view("textures"),
                                   std::string_view("fonts")};

Problem component_id(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& id = value.get_ref<const std::string&>();
  if (std::ranges::find(kComponentIds, id) == kComponentIds.end()) {
    return fault(in_quotes(id) + " — не один из видов text, audio, textures, fonts");
  }
  return {};
}

Problem web_address(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& text = value.get_ref<const std::string&>();
  if (!is_web_address(text)) return fault("адрес " + in_quotes(text) + " не начинается с https:// или http://");
  return {};
}

Problem digits_text(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& text = value.get_ref<const std::string&>();
  if (!all_digits(text)) return fault(in_quotes(text) + " — не только цифры 0–9");
  return {};
}

Problem game_path(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& text = value.get_ref<const std::string&>();
  // The package's paths follow Windows rules on every system.
  if (text.empty() || !kWindowsPathRules.is_plain_relative(text)) {
    return fault(in_quotes(text) + " — не путь внутри папки игры (без диска, без / или \\ в начале, без «..»)");
  }
  return {};
}

Problem executable_path(const Json& value) {
  if (!value.is_string()) return wrong_type(value, "строка");
  const auto& text = value.get_ref<const std::string&>();
  if (!executable_elements(text)) {
    return fault(in_quotes(text) +
                 " — не путь к файлу .exe внутри папки игры (без диска, без / или \\ в начале, без «..»)");
  }
  return {};
}

// ---- the member tables ---------------------------------------------------

enum class Need { required, optional };

// One row drives one step of JsonChecker::members: `need` decides whether absence counts, `check`
// judges the value, and the two effects supply the report. A row without a check needs a branch
// for its name in JsonChecker::nested, otherwise its value passes unexamined.
struct MemberRule {
  std::string_view name;
  Need need;
  Problem (*check)(const Json&);  // nullptr: checked by its own walker below
  std::string_view effect;        // what the player sees when it is wrong
  std::string_view broken = {};   // when it is missing or of another type, if that differs
  std::string_view when_broken() const { return broken.empty() ? effect : broken; }
};

constexpr std::string_view kGameRecordEffect =
    "игра не ищется и не запускается: «В пакете отсутствуют признаки установки игры»";

// A name found neither here nor in kShellMembers passes without a finding, unless it is repeated.
// genderHint is optional in its row because it is needed only beside a choice of gender, which
// JsonChecker::check tests separately.
constexpr MemberRule kTopMembers[] = {
    {"$schema", Need::optional, any_text, "ничего; редактор не найдет схему пакета"},
    {"title", Need::required, filled_text, "пустой заголовок окна и баннера"},
    {"version", Need::required, version_text,
     "обновление установленного перевода не распознается (версии не сравниваются)"},
    {"author", Need::required, filled_text, "в подвале нет строки «Русификатор от …»"},
    {"components", Need::required, nullptr, "список компонентов пуст"},
    {"genders", Need::required, nullptr, "выбор пола героя не показан"},
    {"genderHint", Need::optional, filled_text, "подсказка у выбора пола героя пуста"},
    {"postInstall", Need::optional, any_text, "заметка после установки не показана"},
    {"licenseText", Need::required, filled_text, "окно «Условия использования» пусто"},
    {"links", Need::required, nullptr, "кнопки ссылок отвечают «Ссылка недоступна»"},
    {"game", Need::required, nullptr, kGameRecordEffect},
};

// Members the shell sets itself in the page's copy of the package.
constexpr std::string_view kShellMembers[] = {"artwork", "mode", "gameRoot"};

constexpr MemberRule kComponentMembers[] = {
    {"id", Need::required, component_id, "у компонента значок текста"},
    {"label", Need::required, filled_text, "строка компонента без названия"},
    {"description", Need::required, any_text, "строка компонента без описания"},
    {"selected", Need::required, flag, "компонент показан невыбранным"},
};

constexpr std::array kGenders{std::string_view("masculine"), std::string_view("feminine")};

// The kinds the page sends, each with the place it is offered.
constexpr MemberRule kLinkKinds[] = {
    {"site", Need::required, web_address, "кнопка «Сайт» отвечает «Ссылка недоступна» или «Недопустимая ссылка»"},
    {"telegram", Need::required, web_address,
     "кнопка «Telegram» отвечает «Ссылка недоступна» или «Недопустимая ссылка»"},
    {"youtube", Need::required, web_address, "кнопка «YouTube» отвечает «Ссылка недоступна» или «Недопустимая ссылка»"},
    {"boosty", Need::required, web_address, "кнопка «Boosty» отвечает «Ссылка недоступна» или «Недопустимая ссылка»"},
    {"boosty_donate", Need::optional, web_address,
     "после установки «Разово поддержать через Boosty» отвечает «Недопустимая ссылка»"},
    {"donate", Need::optional, web_address, "после установки «Отправить донат» отвечает «Недопустимая ссылка»"},
};

constexpr std::string_view kNoFolderEffect =
    "ни одна папка не признается папкой игры: «В папке не найдены нужные файлы игры»";

// steamAppId and buildId carry two effects. As text with wrong characters they spoil only their
// own feature; as another JSON type they make the whole game record unusable. validationFiles has
// no check of its own here because its entries are judged one by one.
constexpr MemberRule kGameMembers[] = {
    {"validationFiles", Need::required, nullptr, kGameRecordEffect},
    {"steamAppId", Need::required, digits_text, "игра не ищется в библиотеках Steam и запускается не через Steam",
     kGameRecordEffect},
    {"buildId", Need::optional, digits_text, "сборка игры не сравнивается: предупреждение о другой версии не появится",
     kGameRecordEffect},
    {"executable", Need::required, executable_path,
     "после установки кнопка «Запустить игру» отвечает «В пакете не указан исполняемый файл игры»"},
};

// ---- the walk --------------------------------------------------------------

struct Ordered {
  // The order serves the sort alone and is dropped before the findings are returned.
  std::size_t order;
  PackageFinding finding;
};

// Collects findings in the order of the rules, each with its place from DocumentOrder. That object
// is held by reference and asked while findings are made, so it must be filled before the check
// begins and outlive the checker. take() moves the findings out and is meant as the last call.
class JsonChecker {
 public:
  explicit JsonChecker(const DocumentOrder& order) : order_(order) {}

  void check(const Json& root) {
    if (root.is_null()) {
      // package_info reads null as an empty object.
      for (const MemberRule& rule : kTopMembers) {
        if (rule.need == Need::required) missing("", rule);
      }
      return;
    }
    if (!root.is_object()) {
      at("", type_fault(root, "объект"), "вместо установщика показана ошибка пакета");
      return;
    }
    for (const auto& [name, value] : root.items()) {
      const std::string pointer = member_pointer("", name);
      if (std::ranges::find(kShellMembers, name) != std::end(kShellMembers)) {
        at(pointer, "член " + in_quotes(name) + " задает сам установщик",
           "значение из пакета заменяется значением установщика");
      }
    }
    members(root, "", kTopMembers);
    const auto genders = root.find("genders");
    // Any entry counts as an offer, even a misspelled one: ["x"] still asks for the hint, while []
    // or a value that is no array does not.
    const bool offers_genders = genders != root.end() && genders->is_array() && !genders->empty();
    if (offers_genders && !root.contains("genderHint")) {
      // The hint stands beside the choice, which the page shows only when
      // the package offers genders.
      missing("", *std::ranges::find(kTopMembers, std::string_view("genderHint"), &MemberRule::name));
    }
  }

  std::vector<Ordered> take() && { return std::move(found_); }

  void repeated(const DocumentOrder::Repeat& repeat) {
    // Position 6 is just past "/game/", so a further slash means a deeper level. "/game/buildId"
    // is a direct member of the game record and gets its effect; "/game/a/b" does not, and neither
    // does a repeated "/game" itself.
    const bool in_game = repeat.pointer.starts_with("/game/") && repeat.pointer.find('/', 6) == std::string::npos;
    const std::string name = repeat.pointer.substr(repeat.pointer.rfind('/') + 1);
    found_.push_back({repeat.order,
                      {std::string(kPackageJson),
                       repeat.pointer,
                       {},
                       {},
                       "член " + in_quotes(name) + " указан второй раз; читается последний",
                       in_game ? std::string(kGameRecordEffect) : "показано только последнее значение"}});
  }

 private:
  void at(const std::string& pointer, std::string problem, std::string_view effect) {
    found_.push_back({order_.start_of(pointer),
                      {std::string(kPackageJson), pointer, {}, {}, std::move(problem), std::string(effect)}});
  }
  void missing(const std::string& parent, const MemberRule& rule) {
    found_.push_back({order_.end_of(parent),
                      {std::string(kPackageJson),
                       member_pointer(parent, rule.name),
                       {},
                       {},
                       "нет члена " + in_quotes(rule.name),
                       std::string(rule.when_broken())}});
  }

  void members(const Json& object, const std::string& parent, std::span<const MemberRule> rules) {
    for (const MemberRule& rule : rules) {
      // A member set to null is present, not missing: it goes to its check and is reported there
      // as a value of the wrong type, even when the member is optional.
      const auto it = object.find(std::string(rule.name));
      if (it == object.end()) {
        if (rule.need == Need::required) missing(parent, rule);
        continue;
      }
      const std::string pointer = member_pointer(parent, rule.name);
      if (rule.check) {
        if (const Problem problem = rule.check(*it)) {
          // For example, steamAppId given as the number 480 is a type fault and is reported as
          // breaking the whole game record, while the text "48a" only reports that Steam cannot be
          // used for this game.
          at(pointer, problem->text, problem->type ? rule.when_broken() : rule.effect);
        }
      } else {
        nested(rule.name, *it, pointer, rule.effect);
      }
    }
  }

  void nested(std::string_view name, const Json& value, const std::string& pointer, std::string_view effect) {
    // "game" leads back into members() with its own table, and from there validationFiles arrives
    // here again one level deeper. A name without a branch ends without a finding.
    if (name == "components") return components(value, pointer, effect);
    if (name == "genders") return genders(value, pointer, effect);
    if (name == "links") return links(value, pointer, effect);
    if (name == "game") return game(value, pointer, effect);
    if (name == "validationFiles") return validation_files(value, pointer, effect);
  }

  void components(const Json& value, const std::string& pointer, std::string_view effect) {
    if (!value.is_array()) return at(pointer, type_fault(value, "массив"), effect);
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = item_pointer(pointer, i);
      // One bad entry does not end the walk: it is reported and the entries after it are still
      // checked.
      if (!value[i].is_object()) {
        at(item, type_fault(value[i], "объект"), "страница пропускает эту запись");
        continue;
      }
      members(value[i], item, kComponentMembers);
    }
  }

  void genders(const Json& value, const std::string& pointer, std::string_view effect) {
    if (!value.is_array()) return at(pointer, type_fault(value, "массив"), effect);
    // Only known genders are entered here, so an unknown value given twice is reported both times
    // as unknown and not as a repetition.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const Json& gender = value[i];
      const std::string item = item_pointer(pointer, i);
      // The type test has to stand first, because get_ref throws on a value that is not a string.
      if (!gender.is_string() || std::ranges::find(kGenders, gender.get_ref<const std::string&>()) == kGenders.end()) {
        const std::string shown =
            gender.is_string() ? in_quotes(gender.get_ref<const std::string&>()) : type_name(gender);
        at(item, shown + " — не masculine и не feminine", "этот вариант не предложен");
      } else if (!seen.insert(gender.get<std::string>()).second) {
        at(item, in_quotes(gender.get_ref<const std::string&>()) + " указан второй раз", "вариант предложен один раз");
      }
    }
  }

  void links(const Json& value, const std::string& pointer, std::string_view effect) {
    if (!value.is_object()) return at(pointer, type_fault(value, "объект"), effect);
    for (const auto& [kind, address] : value.items()) {
      // The message below lists the known kinds by hand and has to follow kLinkKinds. Kinds
      // outside the table are reported here; the known ones are left to members() after the loop.
      const bool known = std::ranges::any_of(kLinkKinds, [&](const MemberRule& rule) { return rule.name == kind; });
      if (!known) {
        at(member_pointer(pointer, kind),
           "вид ссылки " + in_quotes(kind) +
               " страница не открывает (известны site, telegram, youtube, boosty, "
               "boosty_donate, donate)",
           "ничего: эта ссылка нигде не показана");
      }
    }
    members(value, pointer, kLinkKinds);
  }

  void game(const Json& value, const std::string& pointer, std::string_view effect) {
    if (!value.is_object()) return at(pointer, type_fault(value, "объект"), effect);
    members(value, pointer, kGameMembers);
    const auto app_id = value.find("steamAppId");
    const auto build_id = value.find("buildId");
    // Both type tests come before get_ref, which throws on other types; missing or mistyped
    // members have already been reported from the table. With steamAppId "" and buildId "123" each
    // value passes its own rule, and only this comparison finds the pair at fault.
    if (app_id != value.end() && build_id != value.end() && app_id->is_string() && build_id->is_string() &&
        app_id->get_ref<const std::string&>().empty() && !build_id->get_ref<const std::string&>().empty()) {
      at(member_pointer(pointer, "buildId"), "buildId задан, а steamAppId пуст",
         "сборка игры не сравнивается: предупреждение о другой версии не появится");
    }
  }

  void validation_files(const Json& value, const std::string& pointer, std::string_view effect) {
    if (!value.is_array()) return at(pointer, type_fault(value, "массив"), effect);
    if (value.empty()) return at(pointer, "пустой список", kNoFolderEffect);
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The entries [5, ""] give two findings with different effects: the number breaks the game
      // record, while the empty path means that no folder is accepted as the game's.
      if (const Problem problem = game_path(value[i])) {
        at(item_pointer(pointer, i), problem->text, problem->type ? kGameRecordEffect : kNoFolderEffect);
      }
    }
  }

  const DocumentOrder& order_;
  std::vector<Ordered> found_;
};

// " at line {line} column {column}" at the end of the reader's text.
PackageFinding syntax_finding(const std::string& text, bool byte_order_mark) {
  PackageFinding finding{std::string(kPackageJson), {}, {}, {}, text, "вместо установщика показана ошибка пакета"};
  // Searched from the end, since the message may quote document text that contains the same words.
  const std::size_t at_line = text.rfind(" at line ");
  const std::size_t at_column = text.rfind(" column ");
  if (at_line != std::string::npos && at_column != std::string::npos && at_column > at_line) {
    finding.line = std::stoul(text.substr(at_line + 9, at_column - at_line - 9));
    finding.column = std::stoul(text.substr(at_column + 8));
    finding.problem = "ошибка синтаксиса JSON: " + text.substr(0, at_line);
  }
  // The mark replaces the message about syntax, but a line and column already found are kept.
  if (byte_order_mark) finding.problem = "файл начинается с метки порядка байтов (BOM): сохраните его в UTF-8 без BOM";
  return finding;
}

// ---- the banner ----------------------------------------------------------

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  // The first byte is the lowest: the bytes 2A 01 give 0x012A, or 298. The cast to unsigned char
  // comes first because a signed char of 0x80 or more would fill the higher bits with ones. The
  // caller must keep `count` at 4 or less and the range inside `bytes`.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Other pictures a banner may turn out to be, by their first bytes.
struct Signature {
  std::string_view start;
  std::string_view name;
};
constexpr Signature kOtherPictures[] = {
    {"\x89PNG\r\n\x1a\n", "PNG"},
    {"\xFF\xD8\xFF", "JPEG"},
    {"GIF8", "GIF"},
    {"BM", "BMP"},
};

constexpr std::string_view kBrokenBanner = "вместо картинки баннера — пустое место";

}  // namespace

std::optional<PictureSize> webp_size(std::string_view bytes) {
  // 30 is 12 bytes of RIFF header, 8 of chunk header and the first 10 of the chunk's data. The
  // branches below read no further than data[9], so this one test covers all their reads.
  if (bytes.size() < 30 || !bytes.starts_with("RIFF") || bytes.substr(8, 4) != "WEBP") return std::nullopt;
  const std::string_view chunk = bytes.substr(12, 4);
  const std::string_view data = bytes.substr(20);
  // The blank belongs to the four-character chunk name. Width and height are read as 16 bits each,
  // and the mask drops the top two, which hold a scaling hint and not size.
  if (chunk == "VP8 ") {
    // Frame tag (3 bytes), start code 9D 01 2A, then 14-bit width and height.
    if (data.substr(3, 3) != "\x9D\x01\x2A") return std::nullopt;
    return PictureSize{static_cast<int>(little_endian(data, 6, 2) & 0x3FFF),
                       static_cast<int>(little_endian(data, 8, 2) & 0x3FFF)};
  }
  if (chunk == "VP8L") {
    // Signature 2F, then width - 1 and height - 1 in 14 bits each.
    if (data[0] != '\x2F') return std::nullopt;
    // The width lies in the low 14 bits and the height in the next 14. A picture of 826 × 306
    // stores 825 and 305, that is 825 + 305 × 16384 = 4997945, and adding 1 to each part restores
    // the size.
    const std::uint32_t bits = little_endian(data, 1, 4);
    return PictureSize{static_cast<int>((bits & 0x3FFF) + 1), static_cast<int>(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (chunk == "VP8X") {
    // Flags (4 bytes), then canvas width - 1 and height - 1 in 24 bits each.
    return PictureSize{static_cast<int>(little_endian(data, 4, 3) + 1),
                       static_cast<int>(little_endian(data, 7, 3) + 1)};
  }
  return std::nullopt;
}

std::vector<PackageFinding> check_package_json(std::string_view bytes) {
  const auto package = Package::parse(std::string(bytes));
  // Text that does not parse has no values to judge, so the syntax error is the only finding about
  // this file.
  if (!package) return {syntax_finding(package.error(), bytes.starts_with("\xEF\xBB\xBF"))};

  DocumentOrder order;
  // Fills `order`, which the checker consults from its first finding on. These bytes have already
  // been accepted by Package::parse, so the result is not used.
  Json::sax_parse(bytes.begin(), bytes.end(), &order);
  JsonChecker checker(order);
  for (const auto& repeat : order.repeats()) checker.repeated(repeat);
  checker.check(package->value());

  std::vector<Ordered> found = std::move(checker).take();
  // The sort must be stable because members missing from one object all share the place of its
  // end. For the document {} every finding stands at 2, and they stay in the order of kTopMembers.
  std::ranges::stable_sort(found, {}, &Ordered::order);
  std::vector<PackageFinding> findings;
  findings.reserve(found.size());
  for (Ordered& entry : found) findings.push_back(std::move(entry.finding));
  return findings;
}

std::vector<PackageFinding> check_banner(std::string_view bytes) {
  // Gives a list of one, so that the refusals below can return it directly; the two checks that
  // may both apply take its front() and append it.
  const auto finding = [](std::string problem, std::string_view effect) {
    return std::vector{
        PackageFinding{std::string(kPackageArtwork), {}, {}, {}, std::move(problem), std::string(effect)}};
  };
  // The length is tested before substr, which throws when its start lies past the end of the text.
  if (!bytes.starts_with("RIFF") || bytes.size() < 12 || bytes.substr(8, 4) != "WEBP") {
    for (const Signature& other : kOtherPictures) {
      if (bytes.starts_with(other.start)) {
        return finding("это картинка " + std::string(other.name) + ", а не WebP: сохраните ее в формате WebP",
                       kBrokenBanner);
      }
    }
    return finding("не картинка WebP: файл не начинается с RIFF....WEBP", kBrokenBanner);
  }
  // The RIFF length leaves out the first 8 bytes of the file, hence the added 8. The sum is made
  // in 64 bits: in 32 bits a length of 0xFFFFFFFF would wrap round to 7 and a cut file would pass.
  // Extra bytes after the recorded length are accepted.
  if (std::uint64_t{little_endian(bytes, 4, 4)} + 8 > bytes.size()) {
    return finding("файл обрезан: он короче, чем записано в его заголовке RIFF", kBrokenBanner);
  }
  const auto size = webp_size(bytes);
  if (!size) return finding("заголовок WebP не читается (нет блока VP8, VP8L или VP8X)", kBrokenBanner);

  std::vector<PackageFinding> findings;
  const std::string pixels = std::to_string(size->width) + " × " + std::to_string(size->height);
  const std::string box = std::to_string(kBannerWidth) + " × " + std::to_string(kBannerHeight);
  if (size->width < kBannerWidth || size->height < kBannerHeight) {
    findings.push_back(
        finding("картинка " + pixels + " меньше места баннера " + box, "баннер растянут и размыт").front());
  }
  // Width / height against 826 / 306, compared in whole numbers.
  const std::int64_t picture = std::int64_t{size->width} * kBannerHeight;
  // Multiplying across avoids a division, so a height of 0 needs no case of its own. A picture of
  // 1000 × 306 gives 306000 against 252756, about 21 percent off, and that share is what the
  // tolerance limits. 1652 × 612 gives 505512 on both sides and passes.
  const std::int64_t place = std::int64_t{kBannerWidth} * size->height;
  if (std::abs(picture - place) * 100 > place * kBannerShapeTolerancePercent) {
    findings.push_back(
        finding("пропорции картинки " + pixels + " не те, что у места баннера " + box, "по краям баннера пустые полосы")
            .front());
  }
  return findings;
}

namespace {

constexpr std::string_view kFileList = "translation/files.sha256";

std::string file_sha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  platform::Sha256 hash;
  std::string buffer(std::size_t{1} << 20U, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short, and gcount keeps what is left of the previous block
    // out of the hash. For a file of 1.5 MiB the second round adds 524288 bytes and not the full
    // buffer.
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // A hash the system could not finish matches no listed digest.
  const auto digest = hash.finish();
  return digest ? payload::digest_hex(*digest) : std::string();
}

// The list of the translation's files with their SHA-256, when the package
// carries one: every line readable, every file there with that content.
std::vector<PackageFinding> check_file_list(const std::string& folder) {
  const std::filesystem::path list = package_file(folder, kFileList);
  // Only a list that is not there passes in silence. One that exists but cannot be read or parsed
  // is a finding, and the check ends with it because there are no entries to compare.
  if (!platform::file_kind(platform::path_text(list))) return {};
  const auto finding = [](std::string problem, std::string effect) {
    return PackageFinding{std::string(kFileList), {}, {}, {}, std::move(problem), std::move(effect)};
  };
  const auto text = platform::read_file(list);
  if (!text) return {finding("файл не читается: " + text.error(), "установка перевода не начинается")};
  const auto files = parse_file_list(*text);
  if (!files) return {finding(files.error(), "установка перевода не начинается")};
  std::vector<PackageFinding> findings;
  const std::filesystem::path translation = package_file(folder, "translation");
  for (const ListedFile& file : *files) {
    // Listed paths count from the translation folder, not from the package folder. The walk goes
    // from the list to the disk, so a file that the list does not name is not reported.
    const std::filesystem::path path = translation / platform::to_path(file.path);
    if (platform::file_kind(platform::path_text(path)) != platform::FileKind::regular_file) {
      findings.push_back(
          finding("нет файла «" + file.path + "», названного в списке", "после установки перевод считается неполным"));
    } else if (file_sha256(path) != file.sha256) {
      findings.push_back(finding("SHA-256 файла «" + file.path + "» не тот, что в списке",
                                 "после установки файл считается измененным, и установщик предлагает "
                                 "переустановить перевод"));
    }
  }
  return findings;
}

}  // namespace

PackageCheck check_package_folder(const std::string& folder, std::string_view mode) {
  PackageCheck check;
  // Listing is tried as well as the kind, since a directory may exist and still refuse to be read.
  if (platform::file_kind(folder) != platform::FileKind::directory || !platform::list_directory(folder)) {
    check.error = "папка пакета не читается: " + folder;
    return check;
  }
  check.readable = true;
  // The checks after this point do not depend on each other: an unreadable file becomes a finding
  // and the next check still runs, so one run shows the problems of the whole package.
  const auto add = [&check](std::vector<PackageFinding> findings) {
    for (auto& finding : findings) check.findings.push_back(std::move(finding));
  };

  if (const auto bytes = read_package_json(folder)) {
    add(check_package_json(*bytes));
  } else {
    add({{std::string(kPackageJson),
          {},
          {},
          {},
          "файл не читается: " + bytes.error(),
          "вместо установщика показана ошибка «Не удалось прочитать пакет»"}});
  }

  if (const auto bytes = read_package_artwork(folder)) {
    add(check_banner(*bytes));
  } else {
    add({{std::string(kPackageArtwork),
          {},
          {},
          {},
          "файл не читается: " + bytes.error(),
          "вместо установщика показана ошибка чтения art.webp"}});
  }

  // Any mode but "uninstall" asks for the removal program, an empty one included.
  if (mode != "uninstall") {
    const std::string worker = platform::path_text(package_file(folder, kRemovalWorkerFile));
    if (platform::file_kind(worker) != platform::FileKind::regular_file) {
      add({{std::string(kRemovalWorkerFile),
            {},
            {},
            {},
            "нет программы удаления: пакет, который устанавливает перевод, несет ее с собой",
            "удаление перевода из этого установщика не запускается"}});
    }
  }
  add(check_file_list(folder));
  return check;
}

int package_check_status(const PackageCheck& check) {
  // Readability has to be asked first: an unreadable folder has no findings and would otherwise
  // count as 0, a package in order.
  if (!check.readable) return 2;
  return check.findings.empty() ? 0 : 1;
}

std::string package_check_text(const std::string& folder, const PackageCheck& check) {
  if (!check.readable) return check.error + "\n";
  std::string text;
  for (const PackageFinding& finding : check.findings) {
    text += finding.file;
    // A syntax error is placed by line and column, as in "file:3:14"; a finding about a value by
    // its pointer, as in "file#/game/buildId". A finding about the whole document or file has an
    // empty pointer and shows the file name alone.
    if (finding.line && finding.column) {
      text += ":" + std::to_string(*finding.line) + ":" + std::to_string(*finding.column);
    } else if (!finding.pointer.empty()) {
      text += "#" + finding.pointer;
    }
    text += ": " + finding.problem + "\n    игрок увидит: " + finding.effect + "\n";
  }
  if (check.findings.empty()) {
    text += "Пакет " + folder + " в порядке: проблем не найдено\n";
  } else {
    text += "Пакет " + folder + ": проблем — " + std::to_string(check.findings.size()) + "\n";
  }
  return text;
}

Json package_check_json(const std::string& folder, const PackageCheck& check) {
  Json report = Json::object();
  report["folder"] = folder;
  report["status"] = package_check_status(check);
  // An unreadable folder gives "error" and no "findings"; otherwise "findings" is present even
  // when it is empty, so a reader can tell the two apart by the member.
  if (!check.readable) {
    report["error"] = check.error;
    return report;
  }
  Json findings = Json::array();
  for (const PackageFinding& finding : check.findings) {
    Json entry = Json::object();
    entry["file"] = finding.file;
    // Each entry has either "line" and "column" or "pointer", never both. Unlike the text report,
    // the pointer is written even when it is empty.
    if (finding.line && finding.column) {
      entry["line"] = *finding.line;
      entry["column"] = *finding.column;
    } else {
      entry["pointer"] = finding.pointer;
    }
    entry["problem"] = finding.problem;
    entry["effect"] = finding.effect;
    findings.push_back(std::move(entry));
  }
  report["findings"] = std::move(findings);
  return report;
}

}  // namespace installer
