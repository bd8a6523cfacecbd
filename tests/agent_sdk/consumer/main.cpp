// Uses the installed SDK's headers, templates and library: an agent with a handoff, and a streamed
// reply read by the chat-completions client's parser.
#include <agent_sdk/Agent.h>
#include <agent_sdk/OpenAIModel.h>

#include <iostream>
#include <string>

struct Session {};

int main()
{
    auto helper = agent_sdk::Agent<Session>::create("helper", "Be brief.");
    auto triage = agent_sdk::Agent<Session>::create("triage", "Route.");
    triage->addHandoff(agent_sdk::Handoff<Session>(helper, std::vector<std::string>{"help"}));

    const std::string body = "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"m\","
                             "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n";
    const agent_sdk::ModelResponse response =
        agent_sdk::OpenAIModel::parseEventStream(body, [](const agent_sdk::ModelStreamEvent&) {});

    const bool fine = response.content() == "ok" && triage->handoffs().at(0).agent()->name() == "helper";
    std::cout << (fine ? "agent_sdk consumer: ok" : "agent_sdk consumer: wrong result") << '\n';
    return fine ? 0 : 1;
}
