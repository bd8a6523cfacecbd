#include <agent_sdk/ToolResultText.h>

namespace agent_sdk {

std::string toolResultText(const JsonValue& result)
{
    if (result.is_string())
        return result.get<std::string>();
    // The strict writer refuses text that is not UTF-8, so what it returns is always valid UTF-8.
    return result.dump(2);
}

}  // namespace agent_sdk
