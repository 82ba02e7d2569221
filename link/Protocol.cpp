#include "Protocol.h"

#include "QCCom32.h"

namespace cyclerlink {

std::string frameCommand(char letter, std::string_view payload)
{
    std::string frame;
    frame.reserve(payload.size() + 3);
    frame.push_back(letter);
    frame.append(payload);
    frame.append("\r\n");
    return frame;
}

bool lengthMarkerOk(std::string_view response, std::size_t position)
{
    return position >= 1 && response.size() >= position && response[position - 1] == '\n';
}

bool firstLetterIs(std::string_view response, char letter)
{
    return !response.empty() && response.front() == letter;
}

std::string exchange(TQCCom32& com, const Pause& pause, char letter, int waitMs,
                     std::string_view payload)
{
    sendOnly(com, pause, letter, waitMs, payload);
    return com.ReadResponse();
}

void sendOnly(TQCCom32& com, const Pause& pause, char letter, int waitMs, std::string_view payload)
{
    // Neither the program nor the cycler acknowledges a write; a failed one shows as an
    // answer that fails its test.
    com.Send(frameCommand(letter, payload));
    if (waitMs > 0 && pause)
        pause(waitMs);
}

} // namespace cyclerlink
