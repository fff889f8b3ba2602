ephemeral "quorvel_environment" "nowhere" {
  project_key = "shop"
  key         = "nowhere"
}
