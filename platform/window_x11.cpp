// Interim: placeholder until the service is written.
