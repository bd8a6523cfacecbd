#include <agent_sdk/HttpClient.h>

#include <agent_sdk/HttpCurlClient.h>

namespace agent_sdk {

long HttpClient::read(const HttpRequest& request, const BodyReader& reader)
{
    const HttpResponse response = send(request);
    if (!response.body.empty())
        reader(response.statusCode, response.body);
    return response.statusCode;
}

HttpResponse HttpClient::send(const HttpRequest& request)
{
    HttpResponse response;
    response.statusCode = send(request, [&response](std::string_view piece) { response.body.append(piece); });
    return response;
}

std::shared_ptr<HttpClient> HttpClient::shared()
{
    static const std::shared_ptr<HttpClient> client = std::make_shared<HttpCurlClient>();
    return client;
}

} // namespace agent_sdk
