#pragma once
// Empty registries for tests: the program itself only ever has ModelProvider::shared().
#include <memory>

#include <agent_sdk/ModelProvider.h>

namespace agent_sdk {

struct ModelProviderTestAccess {
    static std::unique_ptr<ModelProvider> makeRegistry() { return std::unique_ptr<ModelProvider>(new ModelProvider()); }
};

} // namespace agent_sdk
