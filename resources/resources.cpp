// The embedded bytes come from generated sources that each resources/*.cmake adds.
