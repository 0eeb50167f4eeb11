// RecordingOperator: an Operator for tests that records every caption, progress report and
// message in order and answers prompts from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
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
    void ReportProgress(std::int64_t pass, std::int64_t total) override {
        events.push_back("progress:" + std::to_string(pass) + " of " + std::to_string(total));
        progress.emplace_back(pass, total);
    }

    std::deque<std::string> answers;    ///< given to AskText in order, then ""
    std::vector<std::string> events;    ///< "ask:", "message:", "caption:" and "progress:" in order
    std::vector<std::string> messages;  ///< ShowMessage texts
    std::vector<std::string> captions;  ///< SetCaption texts
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;  ///< ReportProgress pass, total
};

}  // namespace porvik::test
