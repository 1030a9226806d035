/*
 * Keeps the state of Android dialogs for scripts: their parts, buttons, list choices and whether
 * they are showing. Button views exist only after create(), which show() runs when it has not been
 * run yet. Show, cancel and dismiss listeners are posted to the UI loop, whereas button and item
 * listeners are called directly from click_button and click_item. AlertBuilder collects the same
 * DialogParts and copies them into a new Dialog, and ProgressDialog adds progress values on top.
 * One C++ Dialog stands behind several Java classes, so the declarations at the end share their
 * members through templates.
 */
#include "platform/dialog.hpp"

#include <algorithm>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/adapter_view.hpp"
#include "platform/native_listener.hpp"
#include "platform/records.hpp"
#include "platform/resources.hpp"
#include "platform/ui_loop.hpp"
#include "platform/window.hpp"

namespace korvane::platform {
namespace {

// Maps the button ids to array positions: -1 gives 0, -2 gives 1 and -3 gives 2. Other ids throw,
// so the cast never sees a negative number.
size_t slot(int32_t which) {
  if (which > Dialog::kPositive || which < Dialog::kNeutral)
    bridge::throw_java("java.lang.IllegalArgumentException", "Button does not exist");
  return static_cast<size_t>(-which - 1);
}

// Runs listener.method(dialog) on the UI loop.
void post_listener(const Ref& listener, const char* method, const Ref& dialog) {
  // Without a listener nothing is queued, so callers need not check first.
  if (!listener) return;
  // The copies keep listener and dialog alive until the UI loop runs the task. The method name is
  // captured as a bare pointer and must outlive the task; the callers pass string literals.
  Ref l = listener, d = dialog;
  post_to_ui([l, d, method] { bridge::call(l, method, {Value(d)}); });
}

}  // namespace

// Views are made before the dialog counts as showing. Calling show() on a showing dialog does
// nothing more, so onShow is posted once for each change from hidden to shown.
void Dialog::show() {
  if (!created_) create();
  if (showing_) return;
  showing_ = true;
  // The record lists each dialog once, however often it is dismissed and shown again.
  if (!shown_once_) {
    shown_once_ = true;
    records().dialogs.push_back(shared_from_this());
  }
  post_listener(show_listener, "onShow", shared_from_this());
}

// Returning early when not showing keeps onDismiss to one post per showing. This lets click_button
// and cancel() call it even if a listener has dismissed the dialog already.
void Dialog::dismiss() {
  if (!showing_) return;
  showing_ = false;
  post_listener(dismiss_listener, "onDismiss", shared_from_this());
}

void Dialog::cancel() {
  // onCancel has to be posted before dismiss() runs: dismiss() clears showing_, which this test
  // reads, and it posts onDismiss after it. A dialog that is not showing gets neither call.
  if (showing_) post_listener(cancel_listener, "onCancel", shared_from_this());
  dismiss();
}

void Dialog::on_back_pressed() {
  if (cancelable) cancel();
}

// Can be called repeatedly: buttons that already have a view are skipped, and set_button relies on
// this to add a button to a dialog that was created earlier.
void Dialog::create() {
  created_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    ButtonSpec& b = buttons_[i];
    if (!b.set || b.view) continue;
    b.view = bridge::make<Button>(context_);
    b.view->set_text(b.text);
    // The reverse of slot(): position 0 gives -1, position 2 gives -3.
    int32_t which = -static_cast<int32_t>(i) - 1;
    // The dialog owns the button and the button holds this listener, so a strong reference here
    // would make a cycle and neither would be freed. After the dialog is gone a click does
    // nothing.
    std::weak_ptr<bridge::Object> self = weak_from_this();
    b.view->set_on_click_listener(native_listener("android.view.View$OnClickListener", [self, which](bridge::Args&) {
      if (auto d = std::static_pointer_cast<Dialog>(self.lock())) d->click_button(which);
      return Value();
    }));
  }
}

// An id outside the three buttons throws through slot() before anything changes. Before create()
// only the spec is stored, and the view follows later.
void Dialog::set_button(int32_t which, std::string text, Ref listener) {
  ButtonSpec& b = buttons_[slot(which)];
  b.set = true;
  b.text = std::move(text);
  // The view's own click listener need not be replaced, because click_button reads this field at
  // the time of the click.
  b.listener = std::move(listener);
  if (b.view) b.view->set_text(b.text);
  else if (created_) create();
}

// Unlike slot(), this answers an unknown id with null instead of throwing, and a known button that
// was never set gives null as well.
Dialog::ButtonSpec* Dialog::button(int32_t which) {
  if (which > kPositive || which < kNeutral) return nullptr;
  ButtonSpec& b = buttons_[slot(which)];
  return b.set ? &b : nullptr;
}

void Dialog::click_button(int32_t which) {
  ButtonSpec* b = button(which);
  // Holds the dialog for the whole call, even if the listener drops the last other reference to
  // it.
  Ref self = shared_from_this();
  // The listener runs at once, while the dialog still counts as showing, so a script can read its
  // state in onClick. The dismissal comes afterwards, also for a button without a listener.
  if (b && b->listener) bridge::call(b->listener, "onClick", {Value(self), Value(which)});
  dismiss();
}

// Behaviour depends on choice_mode: 0 is a plain list that closes on a click, 1 keeps one item
// checked and 2 toggles items on their own. In modes 1 and 2 the dialog stays open.
void Dialog::click_item(int32_t position) {
  if (position < 0 || position >= static_cast<int32_t>(items.size()))
    bridge::throw_java("java.lang.IndexOutOfBoundsException", "Index: " + std::to_string(position));
  Ref self = shared_from_this();
  if (choice_mode == 2) {
    // checked must have one entry per item here; setMultiChoiceItems sizes it that way. The new
    // value is stored before the listener is told, so both agree during the callback.
    bool on = !checked[static_cast<size_t>(position)];
    checked[static_cast<size_t>(position)] = on;
    if (items_listener) bridge::call(items_listener, "onClick", {Value(self), Value(position), Value(on)});
    return;
  }
  if (choice_mode == 1) {
    // The whole vector is rebuilt, which clears the earlier choice: with three items, a click on
    // position 1 gives {false, true, false}.
    checked.assign(items.size(), false);
    checked[static_cast<size_t>(position)] = true;
  }
  if (items_listener) bridge::call(items_listener, "onClick", {Value(self), Value(position)});
  if (choice_mode == 0) dismiss();
}

namespace {

using bridge::Declare;
using ViewArg = bridge::Java<"android.view.View">;
using ClickArg = bridge::Java<"android.content.DialogInterface$OnClickListener">;
using Texts = bridge::Java<"java.lang.CharSequence[]", Value>;

std::vector<std::string> texts(const Value& v) {
  std::vector<std::string> out;
  auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get());
  // Null or a value that is not a list gives no texts, and the dialog then has no items.
  if (l == nullptr) return out;
  for (const Value& e : l->elements()) out.push_back(bridge::Conv<std::string>::from(e));
  return out;
}

// The texts of an adapter's items, in order.
std::vector<std::string> adapter_texts(const Ref& adapter) {
  std::vector<std::string> out;
  if (!adapter) return out;
  // The adapter is read once, when setAdapter is called, so later changes to it do not reach the
  // dialog. A count that is not a number gives an empty list.
  Value n = bridge::call(adapter, "getCount", {});
  for (int64_t i = 0; n.is_number() && i < n.as_integer(); ++i)
    out.push_back(bridge::Conv<std::string>::from(bridge::call(adapter, "getItem", {Value(static_cast<int32_t>(i))})));
  return out;
}

std::vector<bool> bools(const Value& v, size_t n) {
  // The result has n entries whatever the input: for n = 3, [true] becomes {true, false, false},
  // and extra elements are dropped. Null gives all false, as does an element that is not a
  // boolean.
  std::vector<bool> out(n, false);
  if (auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get())) {
    auto e = l->elements();
    for (size_t i = 0; i < n && i < e.size(); ++i) out[i] = e[i].kind() == Value::Kind::kBoolean && e[i].as_bool();
  }
  return out;
}

const Declare<> kDialogInterface("android.content.DialogInterface", [](auto& c) {
  c.interface_class();
  c.constant("BUTTON_POSITIVE", Value(Dialog::kPositive));
  c.constant("BUTTON_NEGATIVE", Value(Dialog::kNegative));
  c.constant("BUTTON_NEUTRAL", Value(Dialog::kNeutral));
  c.add_abstract("dismiss", {});
  c.add_abstract("cancel", {});
});

// Serves for buttons and for list items alike. The int is a negative button id in the first case
// and a position from 0 upwards in the second.
const Declare<> kOnClick("android.content.DialogInterface$OnClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onClick", {"android.content.DialogInterface", "int"});
});
// The added boolean is the item's new checked state, which click_item passes only in choice mode
// 2.
const Declare<> kOnMultiChoice("android.content.DialogInterface$OnMultiChoiceClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onClick", {"android.content.DialogInterface", "int", "boolean"});
});
const Declare<> kOnCancel("android.content.DialogInterface$OnCancelListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onCancel", {"android.content.DialogInterface"});
});
const Declare<> kOnDismiss("android.content.DialogInterface$OnDismissListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onDismiss", {"android.content.DialogInterface"});
});
const Declare<> kOnKey("android.content.DialogInterface$OnKeyListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onKey", {"android.content.DialogInterface", "int", "android.view.KeyEvent"}, "boolean");
});
const Declare<> kOnShow("android.content.DialogInterface$OnShowListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onShow", {"android.content.DialogInterface"});
});

// The list of a dialog with items: a list view whose item clicks go to the dialog.
Ref list_view_of(Dialog& d) {
  auto list = bridge::make<ListView>(d.context());
  std::vector<Value> items(d.items.begin(), d.items.end());
  const bridge::Class* strings = bridge::ClassRegistry::array_of(&bridge::ClassRegistry::get("java.lang.String"));
  list->set_adapter(bridge::make<TextListAdapter>(d.context(), 0x01090003,
                                                  std::make_shared<bridge::JavaArray>(strings, std::move(items))));
  // Weak for the same reason as in create(): the list and its listener must not keep the dialog
  // alive.
  std::weak_ptr<bridge::Object> self = d.weak_from_this();
  list->item_click_listener = native_listener("android.widget.AdapterView$OnItemClickListener", [self](bridge::Args& a) {
    // Argument 2 of onItemClick is the position, after the parent and the clicked view. If it is
    // missing or not a number, -1 goes on to click_item, which throws for it.
    if (auto dialog = std::static_pointer_cast<Dialog>(self.lock()))
      dialog->click_item(a.size() > 2 && a[2].is_number() ? static_cast<int32_t>(a[2].as_integer()) : -1);
    return Value();
  });
  return list;
}

// D is the type of the declaration builder, which differs with each Declare. The methods are
// declared once, on android.app.Dialog, and the other dialog classes name it as a direct or
// indirect base.
template <typename D>
void dialog_members(D& c) {
  c.method("show", &Dialog::show);
  c.method("dismiss", &Dialog::dismiss);
  c.method("hide", &Dialog::hide);
  c.method("cancel", &Dialog::cancel);
  c.method("isShowing", &Dialog::is_showing);
  c.method("create", &Dialog::create);
  c.method("onBackPressed", &Dialog::on_back_pressed);
  c.method("getContext", &Dialog::context);
  c.method("setTitle", [](Dialog& self, bridge::CharSequence t) { self.title = t.text; });
  // The id is resolved to text right away, so the dialog stores the string and not the resource
  // id.
  c.method("setTitle", [](Dialog& self, int32_t id) { self.title = app_resources()->get_string(id); });
  c.method("setContentView", [](Dialog& self, ViewArg v) { self.view = v.value; });
  c.method("setCancelable", [](Dialog& self, bool b) { self.cancelable = b; });
  c.method("setCanceledOnTouchOutside", [](Dialog& self, bool b) { self.canceled_on_touch_outside = b; });
  c.method("setOnCancelListener", [](Dialog& self, bridge::Java<"android.content.DialogInterface$OnCancelListener"> l) {
    self.cancel_listener = l.value;
  });
  c.method("setOnDismissListener", [](Dialog& self, bridge::Java<"android.content.DialogInterface$OnDismissListener"> l) {
    self.dismiss_listener = l.value;
  });
  c.method("setOnShowListener", [](Dialog& self, bridge::Java<"android.content.DialogInterface$OnShowListener"> l) {
    self.show_listener = l.value;
  });
  c.method("setOnKeyListener", [](Dialog& self, bridge::Java<"android.content.DialogInterface$OnKeyListener"> l) {
    self.key_listener = l.value;
  });
  c.method("addContentView", [](Dialog& self, ViewArg v, bridge::Java<"android.view.ViewGroup$LayoutParams">) {
    if (!self.view) self.view = v.value;
  });
  // Keys: the back key (4) cancels on its release when the dialog is cancelable.
  c.method("onKeyDown", [](Dialog&, int32_t, bridge::Java<"android.view.KeyEvent">) { return false; });
  c.method("onKeyUp", [](Dialog& self, int32_t code, bridge::Java<"android.view.KeyEvent">) {
    // Key code 4 is reported as handled even when the dialog is not cancelable and stays open;
    // other keys are left to the caller.
    if (code != 4) return false;
    self.on_back_pressed();
    return true;
  });
  c.method("closeOptionsMenu", [](Dialog&) {});
  c.method("getWindow", [](Dialog& self) {
    // The window is made on first request and kept, so later calls give the same one. The field is
    // a plain Ref, hence the cast back to Window.
    if (!self.window) self.window = bridge::make<Window>(self.context());
    return std::static_pointer_cast<Window>(self.window);
  });
}

// Shared by both AlertDialog classes. The androidx one extends AppCompatDialog and not
// android.app.AlertDialog, so it cannot get these members by inheritance.
template <typename D>
void alert_dialog_members(D& c) {
  c.method("setMessage", [](Dialog& self, bridge::CharSequence t) { self.message = t.text; });
  c.method("setView", [](Dialog& self, ViewArg v) { self.view = v.value; });
  c.method("setIcon", [](Dialog& self, bridge::Java<"android.graphics.drawable.Drawable"> d) { self.icon = d.value; });
  c.method("setCustomTitle", [](Dialog& self, ViewArg v) { self.custom_title = v.value; });
  c.method("setButton", [](Dialog& self, int32_t which, bridge::CharSequence text, ClickArg l) {
    self.set_button(which, text.text, l.value);
  });
  c.method("getButton", [](Dialog& self, int32_t which) -> std::shared_ptr<Button> {
    Dialog::ButtonSpec* b = self.button(which);
    // Before create() or show() the button may be set but has no view yet, so scripts get null, as
    // they do for a button that was never set.
    return b ? b->view : nullptr;
  });
  c.method("getListView", [](Dialog& self) -> std::shared_ptr<ListView> {
    if (self.items.empty()) return nullptr;
    return std::static_pointer_cast<ListView>(list_view_of(self));
  });
}

// The second form takes a theme id so that such calls fit, and drops it.
template <typename D>
void dialog_constructors(D& c) {
  c.constructor([](ContextArg ctx) { return std::make_shared<Dialog>(ctx.value); });
  c.constructor([](ContextArg ctx, int32_t) { return std::make_shared<Dialog>(ctx.value); });
}

const Declare<Dialog> kDialog("android.app.Dialog", [](auto& c) {
  c.implements("android.content.DialogInterface");
  dialog_constructors(c);
  dialog_members(c);
});

// No constructor is declared here; AlertBuilder::create() makes a Dialog and gives it this Java
// class.
const Declare<Dialog> kAlertDialog("android.app.AlertDialog", [](auto& c) {
  c.extends("android.app.Dialog");
  alert_dialog_members(c);
});

// The old progress dialog: a spinner (STYLE_SPINNER) or a bar (STYLE_HORIZONTAL) with a
// message. Its progress is kept within 0 and max while it is not indeterminate.
class ProgressDialog : public Dialog {
 public:
  static constexpr const char* kJavaName = "android.app.ProgressDialog";
  using Dialog::Dialog;
  int32_t style = 0, progress = 0, secondary = 0, max = 100;
  bool indeterminate = false;
  // Clamps whether or not the dialog is indeterminate. std::clamp needs max to be at least 0,
  // which setMax ensures.
  void set_progress(int32_t p) { progress = std::clamp(p, 0, max); }
};

using ProgressRef = std::shared_ptr<ProgressDialog>;
using CancelArg = bridge::Java<"android.content.DialogInterface$OnCancelListener">;

// Shared by the static show() overloads. The parts are set before show(), so the dialog is
// complete when it is recorded, and the caller gets it back already showing.
ProgressRef show_progress(ContextArg ctx, bridge::CharSequence title, bridge::CharSequence message, bool indeterminate,
                          bool cancelable, Ref cancel_listener) {
  auto d = bridge::make<ProgressDialog>(ctx.value);
  d->title = title.text;
  d->message = message.text;
  d->indeterminate = indeterminate;
  d->cancelable = cancelable;
  d->cancel_listener = std::move(cancel_listener);
  d->show();
  return d;
}

const Declare<ProgressDialog> kProgressDialog("android.app.ProgressDialog", [](auto& c) {
  c.extends("android.app.AlertDialog");
  c.constant("STYLE_SPINNER", Value(int32_t{0}));
  c.constant("STYLE_HORIZONTAL", Value(int32_t{1}));
  c.constructor([](ContextArg ctx) { return std::make_shared<ProgressDialog>(ctx.value); });
  c.constructor([](ContextArg ctx, int32_t) { return std::make_shared<ProgressDialog>(ctx.value); });
  c.static_method("show", [](ContextArg ctx, bridge::CharSequence t, bridge::CharSequence m) {
    // The short forms default to a determinate dialog that is not cancelable. The null listener is
    // harmless, since post_listener ignores it.
    return show_progress(ctx, t, m, false, false, nullptr);
  });
  c.static_method("show", [](ContextArg ctx, bridge::CharSequence t, bridge::CharSequence m, bool ind) {
    return show_progress(ctx, t, m, ind, false, nullptr);
  });
  c.static_method("show", [](ContextArg ctx, bridge::CharSequence t, bridge::CharSequence m, bool ind, bool cancelable) {
    return show_progress(ctx, t, m, ind, cancelable, nullptr);
  });
  c.static_method("show", [](ContextArg ctx, bridge::CharSequence t, bridge::CharSequence m, bool ind, bool cancelable,
                             CancelArg l) { return show_progress(ctx, t, m, ind, cancelable, l.value); });
  c.method("setProgressStyle", [](ProgressDialog& d, int32_t style) { d.style = style; });
  c.method("setIndeterminate", [](ProgressDialog& d, bool on) { d.indeterminate = on; });
  c.method("isIndeterminate", [](ProgressDialog& d) { return d.indeterminate; });
  c.method("setMax", [](ProgressDialog& d, int32_t m) {
    // A negative maximum becomes 0, so the range for clamping stays valid.
    d.max = std::max(m, 0);
    // Applies the new limit to the current value: with progress 80, setMax(50) lowers it to 50.
    // Raising the maximum leaves the progress as it is.
    d.set_progress(d.progress);
  });
  c.method("getMax", [](ProgressDialog& d) { return d.max; });
  c.method("setProgress", [](ProgressDialog& d, int32_t p) { d.set_progress(p); });
  c.method("getProgress", [](ProgressDialog& d) { return d.progress; });
  // Goes through set_progress, so steps stop at the ends: 95 plus 10 with a maximum of 100 gives
  // 100, and a negative step stops at 0.
  c.method("incrementProgressBy", [](ProgressDialog& d, int32_t by) { d.set_progress(d.progress + by); });
  c.method("setSecondaryProgress", [](ProgressDialog& d, int32_t p) { d.secondary = std::clamp(p, 0, d.max); });
  c.method("getSecondaryProgress", [](ProgressDialog& d) { return d.secondary; });
});

const Declare<Dialog> kAppCompatDialog("androidx.appcompat.app.AppCompatDialog", [](auto& c) {
  c.extends("android.app.Dialog");
  dialog_constructors(c);
});

// Combines the compat base with the shared alert members, so the androidx dialog offers the same
// calls as the platform one.
const Declare<Dialog> kCompatAlertDialog("androidx.appcompat.app.AlertDialog", [](auto& c) {
  c.extends("androidx.appcompat.app.AppCompatDialog");
  alert_dialog_members(c);
});

// AlertDialog.Builder: collects the dialog's parts; create() gives a new dialog of them.
class AlertBuilder : public bridge::Object, public DialogParts {
 public:
  static constexpr const char* kJavaName = "android.app.AlertDialog$Builder";
  // The class name is kept as a pointer and not copied, so it must outlive the builder. The
  // declarations below pass string literals.
  AlertBuilder(Ref context, const char* dialog_class) : context_(std::move(context)), dialog_class_(dialog_class) {}
  std::shared_ptr<Dialog> create() {
    auto d = std::make_shared<Dialog>(context_);
    // The Java class is set by name because both alert dialog classes use the C++ type Dialog,
    // which alone could not tell them apart.
    d->set_java_class(&bridge::ClassRegistry::get(dialog_class_));
    // Copies just the DialogParts portion, so title, items, checks and listeners go over in one
    // step. The builder keeps its own, and changing it or creating again leaves this dialog's
    // parts alone, though views and listeners are shared references.
    static_cast<DialogParts&>(*d) = *this;
    for (int32_t which : {Dialog::kPositive, Dialog::kNegative, Dialog::kNeutral}) {
      const auto& b = buttons[static_cast<size_t>(-which - 1)];
      // An empty optional means the button was never requested, which is different from a button
      // with empty text. The dialog is not created yet, so set_button only stores the spec and no
      // view is made until show() or create().
      if (b.first) d->set_button(which, *b.first, b.second);
    }
    return d;
  }
  const Ref& context() const { return context_; }

  // Indexed like the dialog's own buttons: 0 positive, 1 negative, 2 neutral.
  std::array<std::pair<std::optional<std::string>, Ref>, 3> buttons;
  Ref item_selected_listener;

 private:
  Ref context_;
  const char* dialog_class_;
};

template <typename D>
void builder_members(D& c) {
  c.method("getContext", &AlertBuilder::context);
  c.method("setTitle", [](AlertBuilder& self, bridge::CharSequence t) { self.title = t.text; });
  c.method("setTitle", [](AlertBuilder& self, int32_t id) { self.title = app_resources()->get_string(id); });
  c.method("setMessage", [](AlertBuilder& self, bridge::CharSequence t) { self.message = t.text; });
  c.method("setMessage", [](AlertBuilder& self, int32_t id) { self.message = app_resources()->get_string(id); });
  c.method("setView", [](AlertBuilder& self, ViewArg v) { self.view = v.value; });
  c.method("setIcon", [](AlertBuilder& self, bridge::Java<"android.graphics.drawable.Drawable"> d) { self.icon = d.value; });
  c.method("setIcon", [](AlertBuilder&, int32_t) {});
  c.method("setCancelable", [](AlertBuilder& self, bool b) { self.cancelable = b; });
  c.method("setOnCancelListener", [](AlertBuilder& self, bridge::Java<"android.content.DialogInterface$OnCancelListener"> l) {
    self.cancel_listener = l.value;
  });
  c.method("setOnDismissListener", [](AlertBuilder& self, bridge::Java<"android.content.DialogInterface$OnDismissListener"> l) {
    self.dismiss_listener = l.value;
  });
  const std::pair<const char*, int32_t> kinds[] = {
      {"setPositiveButton", Dialog::kPositive}, {"setNegativeButton", Dialog::kNegative}, {"setNeutralButton", Dialog::kNeutral}};
  // Each setter gets a text form and a resource id form. The index is captured by value because
  // the loop variables are gone when a script calls the method; setNegativeButton, for example,
  // keeps 1.
  for (auto [name, which] : kinds) {
    size_t i = static_cast<size_t>(-which - 1);
    c.method(name, [i](AlertBuilder& self, bridge::CharSequence text, ClickArg l) { self.buttons[i] = {text.text, l.value}; });
    c.method(name, [i](AlertBuilder& self, int32_t id, ClickArg l) {
      self.buttons[i] = {app_resources()->get_string(id), l.value};
    });
  }
  c.method("setItems", [](AlertBuilder& self, Texts items, ClickArg l) {
    self.items = texts(items.value);
    self.items_listener = l.value;
    // Resets the mode left by an earlier choice setter on the same builder; otherwise a click
    // would toggle or check an item instead of closing the dialog.
    self.choice_mode = 0;
  });
  c.method("setSingleChoiceItems", [](AlertBuilder& self, Texts items, int32_t checked, ClickArg l) {
    self.items = texts(items.value);
    self.items_listener = l.value;
    self.choice_mode = 1;
    // Sized after items has been filled, so checks and items line up. An index outside the list,
    // such as -1, leaves nothing checked.
    self.checked.assign(self.items.size(), false);
    if (checked >= 0 && checked < static_cast<int32_t>(self.items.size())) self.checked[static_cast<size_t>(checked)] = true;
  });
  c.method("setMultiChoiceItems", [](AlertBuilder& self, Texts items, bridge::Java<"boolean[]", Value> checked,
                                     bridge::Java<"android.content.DialogInterface$OnMultiChoiceClickListener"> l) {
    self.items = texts(items.value);
    self.items_listener = l.value;
    self.choice_mode = 2;
    // The array is fitted to the number of items, so click_item can index it with any valid
    // position. It is a copy: later clicks do not write to the script's array.
    self.checked = bools(checked.value, self.items.size());
  });
  c.method("setCustomTitle", [](AlertBuilder& self, ViewArg v) { self.custom_title = v.value; });
  c.method("setAdapter", [](AlertBuilder& self, bridge::Java<"android.widget.ListAdapter"> a, ClickArg l) {
    // The adapter's items are turned into texts, so the dialog treats them like those of setItems,
    // and a click closes it.
    self.items = adapter_texts(a.value);
    self.items_listener = l.value;
    self.choice_mode = 0;
  });
  c.method("setOnKeyListener", [](AlertBuilder& self, bridge::Java<"android.content.DialogInterface$OnKeyListener"> l) {
    self.key_listener = l.value;
  });
  c.method("setOnItemSelectedListener",
           [](AlertBuilder& self, bridge::Java<"android.widget.AdapterView$OnItemSelectedListener"> l) {
             self.item_selected_listener = l.value;
           });
  c.method("setIconAttribute", [](AlertBuilder&, int32_t) {});
  c.method("setInverseBackgroundForced", [](AlertBuilder&, bool) {});
  c.method("setRecycleOnMeasureEnabled", [](AlertBuilder&, bool) {});
  c.method("create", &AlertBuilder::create);
  // Each call makes a new dialog, so showing twice from one builder gives two independent dialogs.
  c.method("show", [](AlertBuilder& self) {
    auto d = self.create();
    d->show();
    return d;
  });
}

// Builders of the dialog class named dialog_class: (Context) and (Context, themeResId).
template <typename D>
void builder_constructors(D& c, const char* dialog_class) {
  c.constructor([dialog_class](ContextArg ctx) { return std::make_shared<AlertBuilder>(ctx.value, dialog_class); });
  c.constructor([dialog_class](ContextArg ctx, int32_t) { return std::make_shared<AlertBuilder>(ctx.value, dialog_class); });
}

const Declare<AlertBuilder> kAlertBuilder("android.app.AlertDialog$Builder", [](auto& c) {
  builder_constructors(c, "android.app.AlertDialog");
  builder_members(c);
});

const Declare<AlertBuilder> kCompatAlertBuilder("androidx.appcompat.app.AlertDialog$Builder", [](auto& c) {
  builder_constructors(c, "androidx.appcompat.app.AlertDialog");
  builder_members(c);
});

// Inherits the setters from the compat builder and declares only its constructors. The dialogs it
// makes carry the androidx AlertDialog class, not one of their own.
const Declare<AlertBuilder> kMaterialBuilder("com.google.android.material.dialog.MaterialAlertDialogBuilder", [](auto& c) {
  c.extends("androidx.appcompat.app.AlertDialog$Builder");
  builder_constructors(c, "androidx.appcompat.app.AlertDialog");
});

}  // namespace
}  // namespace korvane::platform
