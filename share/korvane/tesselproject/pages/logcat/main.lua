-- The log viewer page: the system log as a searchable list of records, filtered by the menu.
require "import"
require "pagetools.logcat"
