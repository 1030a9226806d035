// The `androidx` module: loading it imports, in this order, the wildcard patterns of the
// AndroidX and Material Components packages, so their classes' short names resolve as
// globals. Four patterns end in a doubled wildcard; the prefix they add ends in "*." and
// never resolves, as it always has. The module gives no value.
#include <iterator>

#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

// 121 AndroidX packages by family (activity ... viewpager2), then 52 Material ones.
constexpr const char* kPatterns[] = {
    "androidx.activity.*", "androidx.activity.contextaware.*", "androidx.activity.result.*",
    "androidx.activity.result.contract.*", "androidx.annotation.*",
    "androidx.annotation.experimental.*", "androidx.appcompat.app.*",
    "androidx.appcompat.content.res.*", "androidx.appcompat.graphics.drawable.*",
    "androidx.appcompat.resources.*", "androidx.appcompat.text.*", "androidx.appcompat.view.*",
    "androidx.appcompat.view.menu.*", "androidx.appcompat.widget.*",
    "androidx.arch.core.executor.*", "androidx.arch.core.executor.testing.*",
    "androidx.arch.core.internal.*", "androidx.arch.core.util.*", "androidx.arch.*.*",
    "androidx.cardview.widget.*", "androidx.collection.*", "androidx.collection.internal.*",
    "androidx.concurrent.futures.*", "androidx.concurrent.*.*", "androidx.constraintlayout.core.*",
    "androidx.constraintlayout.core.dsl.*", "androidx.constraintlayout.core.motion.*",
    "androidx.constraintlayout.core.motion.key.*", "androidx.constraintlayout.core.motion.parse.*",
    "androidx.constraintlayout.core.motion.utils.*", "androidx.constraintlayout.core.parser.*",
    "androidx.constraintlayout.core.state.*", "androidx.constraintlayout.core.state.helpers.*",
    "androidx.constraintlayout.core.utils.*", "androidx.constraintlayout.core.widgets.*",
    "androidx.constraintlayout.core.widgets.analyzer.*",
    "androidx.constraintlayout.helper.widget.*", "androidx.constraintlayout.motion.utils.*",
    "androidx.constraintlayout.motion.widget.*", "androidx.constraintlayout.utils.widget.*",
    "androidx.constraintlayout.widget.*", "androidx.coordinatorlayout.widget.*",
    "androidx.core.accessibilityservice.*", "androidx.core.animation.*", "androidx.core.app.*",
    "androidx.core.app.unusedapprestrictions.*", "androidx.core.content.*",
    "androidx.core.content.pm.*", "androidx.core.content.res.*", "androidx.core.database.*",
    "androidx.core.database.sqlite.*", "androidx.core.graphics.*",
    "androidx.core.graphics.drawable.*", "androidx.core.hardware.display.*",
    "androidx.core.hardware.fingerprint.*", "androidx.core.internal.*",
    "androidx.core.internal.view.*", "androidx.core.location.*", "androidx.core.math.*",
    "androidx.core.net.*", "androidx.core.os.*", "androidx.core.provider.*",
    "androidx.core.service.quicksettings.*", "androidx.core.splashscreen.*",
    "androidx.core.telephony.*", "androidx.core.telephony.mbms.*", "androidx.core.text.*",
    "androidx.core.text.util.*", "androidx.core.util.*", "androidx.core.view.*",
    "androidx.core.view.accessibility.*", "androidx.core.view.animation.*",
    "androidx.core.view.autofill.*", "androidx.core.view.contentcapture.*",
    "androidx.core.view.inputmethod.*", "androidx.core.view.insets.*", "androidx.core.widget.*",
    "androidx.cursoradapter.widget.*", "androidx.customview.poolingcontainer.*",
    "androidx.customview.view.*", "androidx.customview.widget.*",
    "androidx.documentfile.provider.*", "androidx.drawerlayout.widget.*",
    "androidx.dynamicanimation.animation.*", "androidx.emoji2.bundled.*",
    "androidx.emoji2.emojipicker.*", "androidx.emoji2.text.*", "androidx.emoji2.text.flatbuffer.*",
    "androidx.emoji2.viewsintegration.*", "androidx.emoji2.widget.*", "androidx.fragment.app.*",
    "androidx.fragment.app.strictmode.*", "androidx.fragment.app.testing.*",
    "androidx.interpolator.view.animation.*", "androidx.legacy.app.*", "androidx.legacy.content.*",
    "androidx.legacy.widget.*", "androidx.lifecycle.*", "androidx.lifecycle.viewmodel.*",
    "androidx.lifecycle.viewmodel.internal.*", "androidx.loader.app.*",
    "androidx.loader.content.*", "androidx.localbroadcastmanager.*.*", "androidx.print.*",
    "androidx.recyclerview.selection.*", "androidx.recyclerview.widget.*",
    "androidx.resourceinspection.annotation.*", "androidx.resourceinspection.*.*",
    "androidx.savedstate.*", "androidx.savedstate.internal.*",
    "androidx.slidingpanelayout.widget.*", "androidx.startup.*",
    "androidx.swiperefreshlayout.widget.*", "androidx.tracing.*", "androidx.tracing.perfetto.*",
    "androidx.transition.*", "androidx.vectordrawable.graphics.drawable.*",
    "androidx.versionedparcelable.*", "androidx.viewpager.widget.*",
    "androidx.viewpager2.adapter.*", "androidx.viewpager2.widget.*",
    "com.google.android.material.*", "com.google.android.material.animation.*",
    "com.google.android.material.appbar.*", "com.google.android.material.badge.*",
    "com.google.android.material.behavior.*", "com.google.android.material.bottomappbar.*",
    "com.google.android.material.bottomnavigation.*", "com.google.android.material.bottomsheet.*",
    "com.google.android.material.button.*", "com.google.android.material.card.*",
    "com.google.android.material.carousel.*", "com.google.android.material.checkbox.*",
    "com.google.android.material.chip.*", "com.google.android.material.circularreveal.*",
    "com.google.android.material.circularreveal.cardview.*",
    "com.google.android.material.circularreveal.coordinatorlayout.*",
    "com.google.android.material.color.*", "com.google.android.material.color.utilities.*",
    "com.google.android.material.datepicker.*", "com.google.android.material.dialog.*",
    "com.google.android.material.divider.*", "com.google.android.material.drawable.*",
    "com.google.android.material.elevation.*", "com.google.android.material.expandable.*",
    "com.google.android.material.floatingactionbutton.*",
    "com.google.android.material.imageview.*", "com.google.android.material.internal.*",
    "com.google.android.material.materialswitch.*", "com.google.android.material.math.*",
    "com.google.android.material.motion.*", "com.google.android.material.navigation.*",
    "com.google.android.material.navigationrail.*",
    "com.google.android.material.progressindicator.*", "com.google.android.material.radiobutton.*",
    "com.google.android.material.resources.*", "com.google.android.material.ripple.*",
    "com.google.android.material.search.*", "com.google.android.material.shadow.*",
    "com.google.android.material.shape.*", "com.google.android.material.slider.*",
    "com.google.android.material.snackbar.*", "com.google.android.material.switchmaterial.*",
    "com.google.android.material.tabs.*", "com.google.android.material.textfield.*",
    "com.google.android.material.textview.*", "com.google.android.material.theme.*",
    "com.google.android.material.theme.overlay.*", "com.google.android.material.timepicker.*",
    "com.google.android.material.tooltip.*", "com.google.android.material.transformation.*",
    "com.google.android.material.transition.*",
    "com.google.android.material.transition.platform.*",
};
// Adding or removing a pattern stops the build until this total is changed too, and the two family
// counts in the comment above the array must still add up to it: 121 + 52 = 173. The check also
// catches a dropped comma: C++ joins neighbouring string literals, so two patterns would silently
// become one long string and the size would come out as 172. It sees only the number of entries,
// so a misspelled, repeated or reordered pattern still compiles.
static_assert(std::size(kPatterns) == 173);

// Has the signature of a Lua C function and reads no arguments from the stack. Its work is a setup
// call followed by one import call for each array entry, so the array alone decides what is
// imported, and a new package needs an entry and a new total but no new code here. The anonymous
// namespace gives the function internal linkage, so it is reached through the registration at the
// end of the file and not by symbol name.
int luaopen_androidx(lua_State* L) {
  // Comes before the first import_name, the same order that the `permission` module keeps. It
  // stands outside the loop because one call serves the whole run of patterns.
  require_import(L);
  // Walks the array front to back, so the position of an entry is its place in the import order;
  // sorting or regrouping the array changes that order. No protected call surrounds the loop: a
  // Lua error raised for one pattern leaves the function at once, the patterns after it are not
  // tried, and nothing here undoes the earlier ones. The `permission` module passes a third
  // argument of 1 and then takes the class from the stack top, while here that argument keeps its
  // default. Lua guarantees a C function 20 free stack slots and this loop reserves no more, so a
  // value left behind by each of the 173 passes would not fit.
  for (const char* pattern : kPatterns) import_name(L, pattern);
  // Lua reads this number as the count of results, so anything still on the stack at this point is
  // discarded and does not reach the caller.
  return 0;
}

}  // namespace

// Stands outside the anonymous namespace but inside korvane::modules, where the unqualified name
// luaopen_androidx can still be found. It is the one place in the file that refers to the
// function, so without it the import loop would have no caller. The string is the module's name
// and is written separately from the function's name, so renaming one does not rename the other.
KORVANE_MODULE("androidx", luaopen_androidx);

}  // namespace korvane::modules
