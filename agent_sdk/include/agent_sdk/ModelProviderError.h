#pragma once

#include <stdexcept>
#include <string>

namespace agent_sdk {

// The model registry's error.
class ModelProviderError : public std::runtime_error {
public:
    enum class Case {
        // No factory is registered under the name that was asked for.
        modelNotFound,
        // A model factory called back into the registry while the registry ran it; waiting for
        // the registry there would never end.
        calledFromFactory,
    };

    static ModelProviderError modelNotFound(const std::string& modelName);
    static ModelProviderError calledFromFactory();

    Case errorCase() const { return case_; }
    // The name that was asked for (modelNotFound); empty otherwise.
    const std::string& modelName() const { return modelName_; }

private:
    ModelProviderError(Case errorCase, std::string modelName, const std::string& what);

    Case case_;
    std::string modelName_;
};

}  // namespace agent_sdk
