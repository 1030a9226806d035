require "import"
import "android.app.*"
import "android.os.*"
import "android.widget.*"
import "android.view.*"
import "com.google.android.material.appbar.MaterialToolbar"

activity.setContentView(loadlayout "layout")
toolbar.setTitle("我的应用")
