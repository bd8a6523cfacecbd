#include <agent_sdk/ModelSettings.h>

namespace agent_sdk {

namespace {
template <typename Field, typename Override>
void replaceWhenGiven(Field& field, const std::optional<Override>& given)
{
    if (given)
        field = *given;
}
}  // namespace

ModelSettings ModelSettings::applyingOverrides(const Overrides& overrides) const
{
    ModelSettings result = *this;
    replaceWhenGiven(result.modelName, overrides.modelName);
    replaceWhenGiven(result.temperature, overrides.temperature);
    replaceWhenGiven(result.topP, overrides.topP);
    replaceWhenGiven(result.maxTokens, overrides.maxTokens);
    replaceWhenGiven(result.responseFormat, overrides.responseFormat);
    replaceWhenGiven(result.seed, overrides.seed);
    replaceWhenGiven(result.additionalParameters, overrides.additionalParameters);
    return result;
}

}  // namespace agent_sdk
