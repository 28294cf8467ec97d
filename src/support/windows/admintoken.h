#pragma once

// Whether a token belongs to the built-in Administrators group with that
// membership in force (not deny-only, as under UAC before elevation). A null
// token stands for the running process.
bool tokenIsAdministrator(void* token);
