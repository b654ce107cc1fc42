// --mqtt URL: every node's JSON and the host's summary, retained, under the
// URL's prefix; the broker gets every node again after each connect.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "export_output.h"
#include "mqtt_client.h"

class MqttOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--mqtt"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return url_.has_value(); }
    void CheckOptions() const override;
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    bool WantsPass() const override;
    void Stop() override;

  private:
    std::optional<std::string> url_;
    std::string user_;
    std::optional<std::string> passwordFile_;
    std::optional<std::string> caFile_;
    MqttSettings settings_;
    std::shared_ptr<MqttClient> client_;
    bool clearStale_ = false;  // after a connect, until the retained nodes are known
};
