data "quorvel_segment" "beta_testers" {
  project_key = "example-project"
  env_key     = "staging"
  key         = "beta-testers"
}

output "beta_testers_included" {
  value = data.quorvel_segment.beta_testers.included
}
