#pragma once

#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/ModelProviderError.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

// The model registry: maps a model name to a factory that makes a new model client.
//
// Every operation takes the registry's mutex for its whole length, so callers are admitted one
// at a time and a lookup sees either the old or the new factory of a name. A factory runs inside
// getModel while the registry is held: it must be quick, and calling back into the registry from
// it (on the same thread) throws ModelProviderError::calledFromFactory instead of deadlocking.
//
// The process has one registry, shared(), created on first use and alive until the process ends;
// no other can be made. Entries are only added or replaced, never removed.
class ModelProvider {
public:
    using ModelProviderError = agent_sdk::ModelProviderError;
    // Synchronous, cannot fail, returns a new model client on every call.
    using Factory = std::function<ModelHandle()>;

    // The process-wide registry.
    static ModelProvider& shared();

    ModelProvider(const ModelProvider&) = delete;
    ModelProvider& operator=(const ModelProvider&) = delete;

    // Stores the factory under the name exactly as given (no trimming, no case folding, empty
    // names accepted), replacing a factory already stored under it.
    void registerModel(const std::string& name, Factory factory);

    // Stores several factories, in their order, under one admission: no lookup sees only some.
    void registerModels(std::vector<std::pair<std::string, Factory>> factories);

    // Registers the chat-completions models; defined together with the chat-completions client.
    void registerOpenAIModels(const std::string& apiKey);

    // Runs the factory stored under exactly this name (case-sensitive) and returns its new client;
    // nothing is cached. Throws ModelProviderError::modelNotFound for a name never registered, and
    // std::logic_error when the factory returns a null handle.
    ModelHandle getModel(const std::string& name);

private:
    // Only shared() makes a registry, so that every registration and lookup of the process meets
    // in one place. Tests make empty registries of their own through ModelProviderTestAccess.
    ModelProvider() = default;
    friend struct ModelProviderTestAccess;

    // Takes the mutex, refusing a call from inside a factory that this registry is running.
    std::unique_lock<std::mutex> admit();

    std::mutex mutex_;
    std::map<std::string, Factory> modelFactories_;
};

}  // namespace agent_sdk
