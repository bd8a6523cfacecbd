#include <agent_sdk/ModelProviderError.h>

#include <utility>

namespace agent_sdk {

ModelProviderError::ModelProviderError(Case errorCase, std::string modelName, const std::string& what)
    : std::runtime_error(what), case_(errorCase), modelName_(std::move(modelName))
{
}

ModelProviderError ModelProviderError::modelNotFound(const std::string& modelName)
{
    return ModelProviderError(Case::modelNotFound, modelName, "Model not found: " + modelName);
}

ModelProviderError ModelProviderError::calledFromFactory()
{
    return ModelProviderError(Case::calledFromFactory, {},
                              "A model factory called back into the model registry while the registry was running it");
}

}  // namespace agent_sdk
