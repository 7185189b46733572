// Script registrations of the asset subsystem.
