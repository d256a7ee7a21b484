// Every area wired into the application before it starts, in the order the program gives: the one list the
// program and the tests of the whole application share.
#pragma once

class CScopeApp;

void RegisterAreas(CScopeApp& app);
