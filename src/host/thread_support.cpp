/*
 * Runs a script function or a Java object's run method on a background thread, and lets it send
 * work back through a handle. set_runnable stores one of the two kinds along with, for a script,
 * its home and context; start then launches a thread once and passes it a new Handle and the
 * arguments. Handle::call goes through the looper for a Java object and through the home for a
 * script function. Failures on either side go to report_error, as no caller is waiting for them.
 */
#include "host/thread_support.hpp"

#include <atomic>
#include <thread>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "platform/java_lang_thread.hpp"

namespace korvane::host {
namespace {

constexpr const char* kWhere = "ThreadSupport";
std::atomic<int> g_number{0};

// The handle given to the background function: call(fn) runs fn on the UI thread.
class Handle : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.util.ThreadSupport$Handle";
  explicit Handle(std::shared_ptr<Home> home) : home_(std::move(home)) {}

  void call(const bridge::Value& fn) {
    bridge::Ref obj = fn.object_or_null();
    if (!obj) bridge::throw_java("java.lang.NullPointerException", "call needs a function");
    lua_State* L = bridge::lua::push_script_value(obj);
    // A null state means that the object is not a script value; otherwise the value is on top of
    // L.
    if (L == nullptr) return call_java(obj);
    post_script(L);
  }

 private:
  void call_java(const bridge::Ref& obj) {
    Hold hold = hold_loop();
    Runtime::current().looper().post([obj, hold]() mutable {
      try {
        bridge::call(obj, "run", {});
      } catch (const std::exception& e) {
        report_error(std::string(kWhere) + ".call", e.what());
      }
      hold.reset();
    });
  }

  // The function on top of L, with copies of its upvalues but _ENV, to run in the home.
  void post_script(lua_State* L) {
    luax::StackGuard guard(L);
    if (!lua_isfunction(L, -1)) bridge::throw_java("java.lang.IllegalArgumentException", "call needs a function");
    // home_ is set only when a script function was given to set_runnable. Without one, the handle
    // can still call Java objects.
    if (!home_) bridge::throw_java("java.lang.IllegalStateException", "no UI interpreter to call on");
    auto fn = std::make_shared<CopiedValues>();
    fn->capture(L, -1);
    auto ups = std::make_shared<CopiedValues>();
    // Upvalue index for each entry of ups. With upvalues a, _ENV, b it is {1, 3}, so the second
    // copy goes back into slot 3.
    std::vector<int> slots;
    for (int i = 1; const char* name = lua_getupvalue(L, -1, i); ++i) {
      if (std::string_view(name) == "_ENV") {
        // lua_getupvalue pushed the value; it must go so that -1 is the function again on the next
        // round. The rebuilt function keeps the _ENV that it gets in the home.
        lua_pop(L, 1);
        continue;
      }
      ups->capture(L, -1);
      lua_pop(L, 1);
      slots.push_back(i);
    }
    Hold hold = hold_loop();
    home_->post([fn, ups, slots, hold](lua_State* H) mutable {
      luax::StackGuard g(H);
      Status st = run_protected(H, 0, [&](lua_State* S) {
        fn->push(S, 0);
        for (size_t k = 0; k < slots.size(); ++k) {
          ups->push(S, k);
          // Pops the value and leaves the function on top for the next slot, and finally for the
          // call.
          lua_setupvalue(S, -2, slots[k]);
        }
      });
      if (st.ok()) call_and_capture(H, 0, nullptr, std::string(kWhere) + ".call");
      else report_error(std::string(kWhere) + ".call", st.message());
      hold.reset();
    });
  }

  std::shared_ptr<Home> home_;
};

// The object is fetched before the guard restores the stack of L.
bridge::Ref context_of(lua_State* L) {
  luax::StackGuard guard(L);
  lua_getfield(L, LUA_REGISTRYINDEX, kHostContextKey);
  return bridge::lua::to_object(L, -1);
}

}  // namespace

void ThreadSupport::set_runnable(const bridge::Value& runnable) {
  std::lock_guard<std::mutex> lock(mu_);
  bridge::Ref obj = runnable.object_or_null();
  // The old runnable is dropped before the new one is checked, so after a failed call start
  // reports that there is no runnable.
  java_runnable_.reset();
  script_ = CopiedValues();
  if (!obj) bridge::throw_java("java.lang.NullPointerException", "setRunnable needs a function");
  lua_State* L = bridge::lua::push_script_value(obj);
  if (L == nullptr) {
    java_runnable_ = obj;
    return;
  }
  bool is_function = lua_isfunction(L, -1);
  // Popped before the check can throw, so the stack of L is balanced on both paths.
  lua_pop(L, 1);
  if (!is_function) bridge::throw_java("java.lang.IllegalArgumentException", "setRunnable needs a function");
  script_.capture_java(runnable);
  warn_lost_upvalues(script_, "ThreadSupport");
  home_ = home_of(L);
  context_ = context_of(L);
}

void ThreadSupport::start(const bridge::Ref& args) {
  std::unique_lock<std::mutex> lock(mu_);
  if (started_) bridge::throw_java("java.lang.IllegalThreadStateException", "Thread already started");
  if (!java_runnable_ && script_.empty())
    bridge::throw_java("java.lang.IllegalStateException", "ThreadSupport started without a runnable");
  // Set under mu_ before the thread exists, so of two concurrent calls only one can start it.
  started_ = true;
  std::string name = "ThreadSupport-" + std::to_string(g_number++);
  Hold hold = hold_loop();
  if (java_runnable_) {
    auto handle = bridge::make<Handle>(home_);
    // The thread works on its own copies and never touches this object, which may be gone by then.
    std::thread([name, runnable = java_runnable_, handle, args, hold]() mutable {
      platform::set_current_thread_name(name);
      try {
        bridge::call(runnable, "run", {bridge::Value(handle), bridge::Value(args)});
      } catch (const std::exception& e) {
        report_error(kWhere, e.what());
      }
      hold.reset();
    }).detach();
    return;
  }
  auto self = std::static_pointer_cast<ThreadSupport>(shared_from_this());
  lock.unlock();
  // The worker owns this object through self, because it reads script_ and home_ after start has
  // returned.
  Worker::spawn(name, context_, [self, args, hold](Worker&, lua_State* L) mutable {
    int top = lua_gettop(L);
    auto handle = bridge::make<Handle>(self->home_);
    Status st = run_protected(L, 0, [&](lua_State* S) {
      push_source(S, self->script_);
      bridge::lua::push_object(S, handle);
      bridge::lua::push_value(S, bridge::Value(args));
    });
    // The protected step left the function, the handle and the array on the stack, hence two
    // arguments.
    if (st.ok()) call_and_capture(L, 2, nullptr, kWhere);
    else report_error(kWhere, st.message());
    lua_settop(L, top);
    hold.reset();
    self.reset();
  });
}

namespace {

using ObjectArray = bridge::Java<"java.lang.Object[]", bridge::Ref>;

const bridge::Declare<ThreadSupport> kThreadSupport(ThreadSupport::kJavaName, [](auto& c) {
  c.constructor([]() { return bridge::make<ThreadSupport>(); });
  c.method("setRunnable", [](ThreadSupport& self, bridge::Value r) { self.set_runnable(r); });
  c.method("start", [](ThreadSupport& self, ObjectArray args) { self.start(args.value); });
});

// No constructor is declared, so scripts get a handle only from start.
const bridge::Declare<Handle> kHandle(Handle::kJavaName, [](auto& c) {
  c.method("call", [](Handle& self, bridge::Value fn) { self.call(fn); });
});

}  // namespace
}  // namespace korvane::host
