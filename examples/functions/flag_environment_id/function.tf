# The import ID of the flag's targeting in the staging environment.
output "checkout_staging_targeting_id" {
  value = provider::quorvel::flag_environment_id("example-project", "staging", "new-checkout")
}
