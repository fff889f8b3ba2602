# The SDK keys of a looked-up project's environments, in an output not marked sensitive.
data "quorvel_project" "p" {
  key = "shop"
}

output "envs" {
  value = data.quorvel_project.p.environments
}
