data "quorvel_project" "example" {
  key = "example-project"
}

# `environments` is sensitive as a whole (it holds the SDK keys): the keys of the environments
# are no secret, so take them out with nonsensitive().
output "example_project_environments" {
  value = nonsensitive([for env in data.quorvel_project.example.environments : env.key])
}
