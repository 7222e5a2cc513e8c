// The update client ("plugin:updater|…"): checks the signed feed, downloads the update with
// progress on the page's channel, verifies it and installs it. The page then asks process control
// for a restart.
//
// The network work runs on a small pool of background threads. Everything a worker produces (channel
// messages, the final answer) goes through one ordered queue per call that is drained on the main
// context, so the page sees Started, every Progress, Finished and then the settled promise, in
// that order, and no bridge or resource state is touched off the main thread.

#include <atomic>
#include <deque>
#include <mutex>

#include "app/context.hpp"
#include "components/support.hpp"
#include "components/updater_component.hpp"
#include "support/log.hpp"
#include "updater/updater.hpp"

namespace korvane::components {

namespace {

using updater::Release;
using updater::UpdaterConfig;

// Set while the component exists; main-context callbacks of a finished program do nothing.
struct Alive {};

// Work produced on a worker, run on the main context in the order it was posted.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    explicit MainQueue(std::weak_ptr<Alive> alive) : alive_(std::move(alive)) {}

    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(fn));
            if (scheduled_) return;
            scheduled_ = true;
        }
        platform::run_on_main_thread([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain() {
        std::deque<std::function<void()>> items;
        {
            std::lock_guard lock(mutex_);
            items.swap(items_);
            scheduled_ = false;
        }
        if (alive_.expired()) return;
        for (auto& fn : items) fn();
    }

    std::weak_ptr<Alive> alive_;
    std::mutex mutex_;
    std::deque<std::function<void()>> items_;
    bool scheduled_ = false;
};

// Optional `headers`: {"Name": "value"} or [["Name", "value"], …]. Optional `timeout`: milliseconds.
updater::RequestOptions request_options(const bridge::Args& args) {
    updater::RequestOptions options;
    if (const json* h = args.find("headers"); h && !h->is_null()) {
        auto add = [&](const json& name, const json& value) {
            if (!name.is_string() || !value.is_string())
                throw bridge::ArgError{"headers", "expected header names and values as strings, got " +
                                                      bridge::Args::describe(name) + " and " + bridge::Args::describe(value)};
            const auto n = name.get<std::string>(), v = value.get<std::string>();
            if (n.empty() || n.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
                throw bridge::ArgError{"headers", "invalid header `" + n + "`"};
            options.headers.emplace_back(n, v);
        };
        if (h->is_object()) {
            for (const auto& [name, value] : h->items()) add(json(name), value);
        } else if (h->is_array()) {
            for (const auto& pair : *h) {
                if (!pair.is_array() || pair.size() != 2)
                    throw bridge::ArgError{"headers", "expected [name, value] pairs, got " + bridge::Args::describe(pair)};
                add(pair[0], pair[1]);
            }
        } else {
            throw bridge::ArgError{"headers", "expected a map, got " + bridge::Args::describe(*h)};
        }
    }
    if (auto timeout = args.opt_number("timeout")) {
        if (!(*timeout > 0 && *timeout <= 24.0 * 3600 * 1000))
            throw bridge::ArgError{"timeout", "the timeout must be a positive number of milliseconds"};
        options.timeout_ms = static_cast<long>(*timeout);
    }
    return options;
}

class UpdaterComponent final : public app::Component {
public:
    explicit UpdaterComponent(UpdaterSetup setup) : setup_(std::move(setup)) {}

    ~UpdaterComponent() override {
        // Running transfers end at their next progress tick; wait for them so that no worker
        // outlives the program's state.
        cancel_->store(true);
        alive_.reset();
        pool_.reset();
    }

    std::string_view name() const override { return "updater"; }

    void install(Services& s) override {
        config_ = setup_.config ? setup_.config(s.context) : updater::build_config(s.context.identity.version);
        pool_ = std::make_unique<platform::BackgroundWorkers>(2);

        executable_ = s.executable;
        // What an install that was killed left beside the program goes, off the main thread.
        try {
            run_on_worker([installer = std::shared_ptr<updater::Installer>(make_installer())] { installer->remove_leftovers(); });
        } catch (const std::exception&) {
            // Without its own file the program cannot update itself, nor has it left anything.
        }

        s.commands.add("plugin:updater|check", {"headers", "timeout"}, [this, &s](Call& c) { check(s, c); });
        s.commands.add("plugin:updater|download_and_install", {"rid", "onEvent", "headers", "timeout"},
                       [this, &s](Call& c) { download_and_install(s, c); });
    }

private:
    void run_on_worker(std::function<void()> work) { pool_->run(std::move(work)); }

    void check(Services& s, Call& c) {
        // A page cannot queue work without end: checks wait for each other on the workers.
        if (checks_running_ >= kMaxRunningChecks) throw std::runtime_error("too many update checks at once");
        updater::CheckOptions options;
        options.request = request_options(c.args);
        options.request.cancel = cancel_.get();
        options.log = [](std::string_view line) { log::error(std::string("updater: ").append(line)); };
        auto queue = std::make_shared<MainQueue>(alive_);
        std::shared_ptr<updater::Installer> installer;
        try {
            installer = make_installer();
        } catch (const std::exception&) {
            // Without its own file the program cannot update itself; the check still answers.
        }
        const platform::Window* page = c.caller.window;
        run_on_worker([this, config = config_, options, queue, installer, page, reply = c.reply, &s] {
            std::optional<Release> found;
            std::string error;
            bool self_install = false;
            try {
                found = updater::check(config, options);
                if (found && installer) {
                    // Whether this program can put the update in place itself (a system package
                    // is updated by its package manager), so that the page can say so up front
                    // instead of downloading an update that cannot be installed.
                    try {
                        installer->preflight();
                        self_install = true;
                    } catch (const std::exception&) {
                    }
                }
            } catch (const std::exception& e) {
                error = e.what();
            }
            queue->post(
                [this, found = std::move(found), error = std::move(error), self_install, config, page, reply, &s]() mutable {
                    --checks_running_;
                    if (!error.empty()) return reply->reject(error);
                    // Only the newest check's release is kept (unless it is being installed): a page
                    // that checks again and again holds one.
                    if (last_release_ && *last_release_ != installing_rid_) s.resources.close(*last_release_);
                    last_release_.reset();
                    if (!found) return reply->resolve(nullptr);
                    // The release stays here, for the page that asked; the page gets its id.
                    const uint32_t rid = s.resources.add(std::make_shared<const Release>(std::move(*found)), page);
                    last_release_ = rid;
                    json record = updater::update_record(*s.resources.get<const Release>(rid), config, rid);
                    record["selfInstall"] = self_install;
                    reply->resolve(record);
                });
        });
        // Counted once queued; the answer, which uncounts it, runs on this thread later.
        ++checks_running_;
    }

    void download_and_install(Services& s, Call& c) {
        const int64_t rid = c.args.integer("rid");
        const uint64_t channel = c.args.channel("onEvent");
        auto options = request_options(c.args);
        options.cancel = cancel_.get();
        auto release = rid > 0 && rid <= UINT32_MAX ? s.resources.get<const Release>(static_cast<uint32_t>(rid)) : nullptr;
        if (!release) throw std::runtime_error("resource id " + std::to_string(rid) + " is not an update");
        if (installing_) throw std::runtime_error("an update is already being installed");

        std::shared_ptr<updater::Installer> installer = make_installer();

        installing_ = true;
        installing_rid_ = static_cast<uint32_t>(rid);
        platform::Window* window = c.caller.window;
        // The page that asked; once it is replaced (a reload), its channel ids belong to nobody or
        // to listeners of the new page, which must not get this download's messages.
        const uint64_t page = window ? window->page_generation() : 0;
        auto queue = std::make_shared<MainQueue>(alive_);
        // Channel messages go to the calling page, on the main context, in order.
        auto deliver = [queue, window, page, channel](const json& message) {
            queue->post([window, page, channel, text = bridge::to_json_text(message)] {
                if (window && window->alive() && window->page_generation() == page) window->deliver(channel, text);
            });
        };
        updater::DownloadEvents events;
        events.started = [deliver](std::optional<uint64_t> length) { deliver(updater::started_event(length)); };
        events.progress = [deliver](uint64_t n) { deliver(updater::progress_event(n)); };
        events.finished = [deliver] { deliver(updater::finished_event()); };

        run_on_worker([this, release, config = config_, installer, events, options, queue, reply = c.reply] {
            std::string error;
            try {
                updater::download_and_install(*release, config, *installer, events, options);
            } catch (const std::exception& e) {
                error = e.what();
            }
            queue->post([this, error = std::move(error), reply] {
                installing_ = false;
                installing_rid_ = 0;
                if (!error.empty()) {
                    log::error("updater: the update was not installed: " + error);
                    return reply->reject(error);
                }
                reply->resolve(nullptr);
            });
        });
    }

    std::shared_ptr<updater::Installer> make_installer() const {
        if (setup_.installer) return setup_.installer();
        if (executable_.empty()) throw std::runtime_error("the program's own file is not known");
        return std::shared_ptr<updater::Installer>(updater::platform_installer(executable_));
    }

    UpdaterSetup setup_;
    UpdaterConfig config_;
    std::unique_ptr<platform::BackgroundWorkers> pool_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    static constexpr int kMaxRunningChecks = 4;
    std::string executable_;
    // Main thread only.
    bool installing_ = false;
    uint32_t installing_rid_ = 0;
    std::optional<uint32_t> last_release_;
    int checks_running_ = 0;
};

}  // namespace

std::unique_ptr<app::Component> make_updater_component(UpdaterSetup setup) {
    return std::make_unique<UpdaterComponent>(std::move(setup));
}

std::unique_ptr<app::Component> make_updater_component() { return make_updater_component(UpdaterSetup{}); }

}  // namespace korvane::components
