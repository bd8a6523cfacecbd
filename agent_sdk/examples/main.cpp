// Runs the sample time assistant once plain and once streamed.
//
// Environment:
//   OPENAI_API_KEY   the API key (required; it is read from the environment only, never from the
//                    command line, and never printed)
//   OPENAI_BASE_URL  the chat-completions base address, e.g. http://127.0.0.1:8080/v1 for a local
//                    server (optional; the public service when unset)
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "HelloWorldExample.h"

#include <agent_sdk/RunnerError.h>
#include <agent_sdk/SecretText.h>

namespace {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

} // namespace

int main(int argc, char**)
{
    if (argc > 1) {
        std::cerr << "usage: hello_world_example (takes no arguments; set OPENAI_API_KEY, and OPENAI_BASE_URL "
                     "for another server)\n";
        return 2;
    }
    const std::optional<std::string> apiKey = environment("OPENAI_API_KEY");
    if (!apiKey) {
        std::cerr << "Set OPENAI_API_KEY to your API key.\n";
        return 2;
    }
    const hello_world::HelloWorldExample example(environment("OPENAI_BASE_URL"));
    try {
        example.runExample(*apiKey);
        example.runStreamingExample(*apiKey);
    } catch (const agent_sdk::RunnerError& error) {
        std::cout.flush();
        // The runner's text names the failure and the errors it wraps. The client already keeps the
        // key out of it; blanking it here again guards whatever other layer a text came from.
        std::cerr << "\nThe agent failed: " << agent_sdk::withSecretBlanked(error.what(), *apiKey) << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "\nThe example failed: " << agent_sdk::withSecretBlanked(error.what(), *apiKey) << "\n";
        return 1;
    }
    return 0;
}
