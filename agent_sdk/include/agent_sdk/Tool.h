#pragma once

#include <agent_sdk/JsonValue.h>
#include <agent_sdk/ToolDefinition.h>
#include <agent_sdk/ToolParameter.h>
#include <agent_sdk/ToolSchema.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace agent_sdk {

// An operation an agent offers to the model. A value whose fields are fixed at construction;
// copies share the same execute function object.
//
// `execute` is a blocking call on the run's thread; it reports failure by throwing, and the run
// reports that as a tool execution error with the tool's name. A run calls the tools of one answer
// one after another, but separate runs may call one tool at the same time, so an execute function
// that keeps state must guard it itself.
//
// The declared parameters describe the tool to the model (see definition()); nothing checks a
// call's parameters against them: execute receives the call's dictionary untouched.
template <typename Context>
class Tool {
public:
    using Parameter = ToolParameter;
    using ParameterType = ToolParameterType;
    using Execute = std::function<JsonValue(const JsonDictionary& parameters, const Context& context)>;

    Tool(std::string name, std::string description, std::vector<Parameter> parameters, Execute execute)
        : name_(std::move(name)),
          description_(std::move(description)),
          parameters_(std::move(parameters)),
          execute_(std::make_shared<const Execute>(std::move(execute)))
    {
    }

    // A tool whose work is a function of a typed input: the parameters are written as JSON and
    // decoded into `Input` (through nlohmann-json's from_json, e.g. NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE)
    // before `handler(input, context)` runs; its output must convert to JSON (to_json). This form
    // declares no parameters, whatever the input type, so a model is told the tool takes none: use
    // it for inputs whose members may all be absent.
    template <typename Input, typename Handler>
    static Tool typed(std::string name, std::string description, Handler handler)
    {
        return typed<Input>(std::move(name), std::move(description), {}, std::move(handler));
    }

    // The same with declared parameters, which the model is told (definition()) so that it can
    // supply the members Input needs. They should name Input's members; nothing checks that they do.
    template <typename Input, typename Handler>
    static Tool typed(std::string name, std::string description, std::vector<Parameter> parameters, Handler handler)
    {
        static_assert(std::is_invocable_v<Handler&, const Input&, const Context&>,
                      "the handler takes the decoded input and the context");
        Execute execute = [handler = std::move(handler)](const JsonDictionary& parameters, const Context& context) {
            return executeDecodedInput<Input>(parameters, context, handler);
        };
        return Tool(std::move(name), std::move(description), std::move(parameters), std::move(execute));
    }

    // The execute of a typed tool: serialise the parameters to JSON text, decode one Input from
    // it, run the handler and return its output as a JSON value. Throws nlohmann::json's error
    // when the parameters do not serialise or do not decode (a member missing, a value of the
    // wrong type; members the input type does not read are ignored), and the handler's error
    // unchanged; the handler does not run when decoding fails.
    template <typename Input, typename Handler>
    static JsonValue executeDecodedInput(const JsonDictionary& parameters, const Context& context, Handler& handler)
    {
        const std::string jsonText = JsonValue(parameters).dump();
        const Input input = JsonValue::parse(jsonText).template get<Input>();
        return JsonValue(handler(input, context));
    }

    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    const Execute& execute() const { return *execute_; }

    // Runs the tool's work with a call's parameters and the run's context.
    JsonValue operator()(const JsonDictionary& parameters, const Context& context) const
    {
        return (*execute_)(parameters, context);
    }

    // What a model is told about the tool: name, description and the declared parameters as a
    // JSON Schema object.
    ToolDefinition definition() const
    {
        return ToolDefinition(name_, description_, toolParametersSchema(parameters_));
    }

private:
    std::string name_;
    std::string description_;
    std::vector<Parameter> parameters_;
    std::shared_ptr<const Execute> execute_;
};

}  // namespace agent_sdk
