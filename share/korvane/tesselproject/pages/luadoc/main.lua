-- The documentation page: the menu entry "目录" opens the contents in the page's web view.
require "pagetools.luadoc"
