// The image database in the application: the commands of the menu View, Database (Connect, Disconnect, New,
// Drop, Options), the automatic connection at start-up, and the database frame made and closed for the current
// database.
#pragma once

class CScopeApp;
class CDbFrame;


void RegisterDatabaseArea(CScopeApp& app);
// Brings the database frame to the front, or makes it for the current database.
CDbFrame* ShowDbFrame();
