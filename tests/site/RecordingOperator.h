// RecordingOperator: an Operator for tests that records every caption and message in order and
// answers prompts from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "directory/Operator.h"

namespace porvik::test {

class RecordingOperator : public Operator {
  public:
    std::string AskText(const std::string& prompt) override {
        events.push_back("ask:" + prompt);
        if (answers.empty()) return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowMessage(const std::string& text) override {
        events.push_back("message:" + text);
        messages.push_back(text);
    }
    void SetCaption(const std::string& caption) override {
        events.push_back("caption:" + caption);
        captions.push_back(caption);
    }

    std::deque<std::string> answers;    ///< given to AskText in order, then ""
    std::vector<std::string> events;    ///< "ask:", "message:" and "caption:" entries in order
    std::vector<std::string> messages;  ///< ShowMessage texts
    std::vector<std::string> captions;  ///< SetCaption texts
};

}  // namespace porvik::test
