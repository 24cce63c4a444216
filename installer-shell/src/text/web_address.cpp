#include "text/web_address.h"

namespace installer {

bool is_web_address(std::string_view text) { return text.starts_with("https://") || text.starts_with("http://"); }

}  // namespace installer
