#include <agent_sdk/ModelProvider.h>

#include <stdexcept>

namespace agent_sdk {

namespace {
// The registry whose factory the current thread is running, if any.
thread_local const ModelProvider* registryRunningFactory = nullptr;

// Marks the current thread as running a factory of `registry` for the life of the guard.
class FactoryRunGuard {
public:
    explicit FactoryRunGuard(const ModelProvider* registry) : previous_(registryRunningFactory)
    {
        registryRunningFactory = registry;
    }
    ~FactoryRunGuard() { registryRunningFactory = previous_; }
    FactoryRunGuard(const FactoryRunGuard&) = delete;
    FactoryRunGuard& operator=(const FactoryRunGuard&) = delete;

private:
    const ModelProvider* previous_;
};
}  // namespace

ModelProvider& ModelProvider::shared()
{
    // A function-local static is initialised once, safely when several threads reach it together.
    static ModelProvider registry;
    return registry;
}

std::unique_lock<std::mutex> ModelProvider::admit()
{
    if (registryRunningFactory == this)
        throw ModelProviderError::calledFromFactory();
    return std::unique_lock<std::mutex>(mutex_);
}

void ModelProvider::registerModel(const std::string& name, Factory factory)
{
    const auto lock = admit();
    modelFactories_[name] = std::move(factory);
}

void ModelProvider::registerModels(std::vector<std::pair<std::string, Factory>> factories)
{
    const auto lock = admit();
    for (auto& [name, factory] : factories)
        modelFactories_[name] = std::move(factory);
}

ModelHandle ModelProvider::getModel(const std::string& name)
{
    const auto lock = admit();
    const auto entry = modelFactories_.find(name);
    if (entry == modelFactories_.end())
        throw ModelProviderError::modelNotFound(name);
    const FactoryRunGuard guard(this);
    ModelHandle model = entry->second();
    if (!model)
        throw std::logic_error("The model factory of " + name + " returned no model client");
    return model;
}

}  // namespace agent_sdk
