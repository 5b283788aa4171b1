#include "server/routes/Routes.h"

#include <httplib.h>

#include <chrono>

#include "server/Server.h"
#include "server/core/Log.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/http/FormDecoder.h"
#include "server/service/Validation.h"

namespace kelvra::server {

namespace {
constexpr const char* kBase = "/Game/KelvraMatch/";
constexpr const char* kCookie = "kelvra_session";
constexpr size_t kMaxFieldBytes = 8192;

struct Form {
    FormFields fields;
    bool ok = false;
    bool tooLarge = false;
    const std::string& Get(const char* name) const {
        static const std::string empty;
        auto it = fields.find(name);
        return it == fields.end() ? empty : it->second;
    }
    bool Has(const char* name) const { return fields.count(name) != 0; }
};

Form ReadForm(const httplib::Request& req) {
    Form form;
    if (req.is_multipart_form_data()) {
        for (const auto& [name, part] : req.files) {
            if (!form.fields.emplace(name, part.content).second) return form;
        }
    } else {
        auto decoded = DecodeUrlEncodedForm(req.body);
        if (!decoded) return form;
        form.fields = std::move(*decoded);
    }
    for (const auto& [name, value] : form.fields)
        if (value.size() > kMaxFieldBytes) {
            form.tooLarge = true;
            return form;
        }
    form.ok = true;
    return form;
}

Caller CallerOf(const httplib::Request& req, Services& services, bool withSession) {
    Caller caller;
    caller.address = req.remote_addr;
    std::string key = req.get_header_value("Idempotency-Key");
    if (IsIdempotencyKey(key)) caller.idempotencyKey = key;
    caller.storeReceipt = req.get_header_value("X-Store-Receipt");
    if (withSession) {
        if (auto token = FindCookie(req.get_header_value("Cookie"), kCookie)) caller.user = services.ResolveSession(*token);
    }
    return caller;
}

void Reply(httplib::Response& res, const std::string& text) {
    res.status = 200;
    res.set_content(text, "text/plain; charset=utf-8");
}
}  // namespace

void InstallRoutes(httplib::Server& http, Services& services, Log& log, const ServerOptions& options) {
    const std::string base = kBase;

    // KelvraAPI.php: "field", "action"
    http.Post(base + "KelvraAPI.php", [&services, &options](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, form.tooLarge ? "false|Request too large" : "false|Malformed request");
        Caller caller = CallerOf(req, services, false);
        const std::string& action = form.Get("action");
        if (action == "register") return Reply(res, services.Register(form.Get("field"), caller));
        if (action == "login") {
            LoginOutcome out = services.Login(form.Get("field"), caller);
            if (!out.sessionToken.empty()) {
                std::string cookie = std::string(kCookie) + "=" + out.sessionToken + "; Path=" + kBase +
                                     "; Max-Age=" + std::to_string(options.settings.sessionLifetimeSec) +
                                     "; HttpOnly; SameSite=Strict";
                if (options.secureCookie) cookie += "; Secure";
                res.set_header("Set-Cookie", cookie);
                res.set_header("Cache-Control", "no-store");
            }
            return Reply(res, out.reply);
        }
        Reply(res, "false|Unknown action");
    });

    // BasicQuery.php: "sqlCommand"
    http.Post(base + "BasicQuery.php", [&services](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, "error");
        Caller caller = CallerOf(req, services, true);
        Reply(res, services.PlayerQuery(form.Get("sqlCommand"), caller));
    });

    // Campaign.php: "data", "action"
    http.Post(base + "Campaign.php", [&services](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, form.tooLarge ? "false|Request too large" : "false|Malformed request");
        const std::string& action = form.Get("action");
        if (action == "GetCampaignLeaderboard") return Reply(res, services.CampaignLeaderboard(form.Get("data")));
        if (action == "SaveCampaignLevel")
            return Reply(res, services.SaveCampaignLevel(form.Get("data"), CallerOf(req, services, true)));
        Reply(res, "false|Unknown action");
    });

    // Transaction.php: "field", "action"
    http.Post(base + "Transaction.php", [&services](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, form.tooLarge ? "false|Request too large" : "false|Malformed request");
        const std::string& action = form.Get("action");
        Caller caller = CallerOf(req, services, true);
        if (action == "UseCoin") return Reply(res, services.UseCoin(form.Get("field"), caller));
        if (action == "GooglePlay") return Reply(res, services.StoreCredit(form.Get("field"), caller));
        Reply(res, "false|Unknown action");
    });

    // Tournament.php: "action", "data"
    http.Post(base + "Tournament.php", [&services](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, form.tooLarge ? "false|Request too large" : "false|Malformed request");
        const std::string& action = form.Get("action");
        const std::string& data = form.Get("data");
        Caller caller = CallerOf(req, services, true);
        if (action == "SaveTournament") return Reply(res, services.SaveTournament(data, caller));
        if (action == "SaveTournamentLifes") return Reply(res, services.SaveTournamentLifes(data, caller));
        if (action == "GetTournamentData") return Reply(res, services.GetTournamentData(data, caller));
        if (action == "GetTournamentLifes") return Reply(res, services.GetTournamentLifes(data, caller));
        if (action == "IsAllowedPlayTournament") return Reply(res, services.IsAllowedPlayTournament(data, caller));
        Reply(res, "false|Unknown action");
    });

    // Admin.php: "action", "data" (separator "#")
    http.Post(base + "Admin.php", [&services](const httplib::Request& req, httplib::Response& res) {
        Form form = ReadForm(req);
        if (!form.ok) return Reply(res, form.tooLarge ? "false#Request too large" : "false#Malformed request");
        const std::string& action = form.Get("action");
        const std::string& data = form.Get("data");
        if (action == "GetTournamentList") return Reply(res, services.TournamentList());
        if (action == "GetLeaderboardAtPage") return Reply(res, services.TournamentLeaderboard(data, false));
        if (action == "GetBotLeaderboard") return Reply(res, services.TournamentLeaderboard(data, true));
        if (action == "GetWinnerList") return Reply(res, services.WinnerList(data));
        Reply(res, "false#Unknown action");
    });

    // GameConfigData.json: the document as a static file.
    http.Get(base + "GameConfigData.json", [&services](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(services.Config().documentText, "application/json");
    });

    // Every reply carries the server's time; the game derives its clock from it.
    http.set_post_routing_handler([&services](const httplib::Request&, httplib::Response& res) {
        res.set_header("Date", FormatHttpDate(services.NowSec()));
    });

    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("false|Internal error", "text/plain");
    });

    // One line per request; fields are never logged (they hold passwords), nor cookies.
    http.set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
        std::string action;
        auto it = req.params.find("action");
        if (it != req.params.end()) action = " action=" + ForLog(it->second, 32);
        auto part = req.files.find("action");
        if (part != req.files.end()) action = " action=" + ForLog(part->second.content, 32);
        log.Line(FormatTimeText(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count()) +
                 " " + req.remote_addr + " " + req.method + " " + ForLog(req.path, 96) + action + " " +
                 std::to_string(res.status) + " " + std::to_string(res.body.size()) + "B");
    });
}

}  // namespace kelvra::server
