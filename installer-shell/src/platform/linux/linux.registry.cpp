// The registry on POSIX: there is none.
#include "platform/registry.h"

namespace installer::platform {
namespace {

// Linux keeps no store records in a registry: every key is absent.
class NoRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open_key(RegistryRoot, std::u16string_view, RegistryView) const override {
    return nullptr;
  }
};

}  // namespace

const Registry& system_registry() {
  static const NoRegistry registry;
  return registry;
}

}  // namespace installer::platform
